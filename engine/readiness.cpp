#include "readiness.h"

#include <windows.h>
#include <exception>
#include "attached_users.h"
#include "database_probe.h"
#include "db_services.h"
#include "errors.h"
#include "fb_client.h"
#include "fb_server.h"
#include "run_window.h"
#include "release_script.h"
#include "script_directives.h"
#include "script_runner.h"
#include "script_splitter.h"
#include "server_stages.h"
#include "service_control.h"
#include "system_routines.h"
#include "update.h"
#include "update_run.h"
#include "win_handle.h"

namespace xqv {

namespace {

using Problems = std::vector<ReadinessProblem>;

struct ServerVersion {
    std::string text;
    int major = -1;
    int minor = -1;
};

// clang-format off
const char* const kRemedyLocation = "Проверьте путь к обновляемой программе в поле «Путь» и установку сервера Firebird на этом компьютере, затем повторите проверку.";
const char* const kRemedyUnfinished = "Восстановите программу из резервной копии, как сказано выше, удалите файл-отметку и повторите проверку.";
const char* const kRemedyLocks = "Закройте все программы, открывшие папки и файлы обновляемой программы (в том числе файл-менеджеры и саму программу), и повторите проверку.";
const char* const kRemedyLocksServer = " Файл базы данных держит открытым и сервер Firebird, пока к ней подключены пользователи; обновление отключает их, прежде чем проверяет блокировки.";
const char* const kRemedyPayload = "Программа обновления повреждена или собрана без клиентских файлов выпуска: возьмите исправную программу обновления.";
const char* const kRemedyClientLibrary = "Установите клиентскую библиотеку Firebird на этот компьютер (в папку программы обновления или в системную папку Windows) и повторите проверку.";
const char* const kRemedyServiceMissing = "Обновление СЕРВЕРНОЙ части выполняется на компьютере, где установлен сервер Firebird с этой базой данных: запустите программу обновления там.";
const char* const kRemedyServiceNotInstalled = "Установите службу сервера Firebird заново его установщиком (или запустите программу обновления на компьютере, где служба установлена) и повторите проверку.";
const char* const kRemedyServiceRights = "Запустите программу обновления от имени администратора (правой кнопкой мыши: «Запуск от имени администратора») и повторите проверку.";
const char* const kRemedyServiceStopped = "Запустите службу командой меню «Сервис» -> «Запустить службу Firebird-сервера» и повторите проверку.";
const char* const kRemedyAttach = "Проверьте пароль пользователя SYSDBA в поле «Пароль» и что сервер Firebird принимает подключения, затем повторите проверку.";
const char* const kRemedyServices = "Устраните причину, названную в сообщении сервера Firebird (его настройки, доступ к файлу базы данных), и повторите проверку: обновление переводит базу данных в однопользовательский режим через эту же службу.";
const char* const kRemedyShutdown = "Переведите базу данных в многопользовательский режим командой меню «Сервис» -> «Перевести базу данных в многопользовательский режим (Online)» и повторите проверку.";
const char* const kRemedyUsers = "Попросите пользователей выйти из программы и повторите проверку. Если продолжить обновление, их подключения будут оборваны принудительно.";
const char* const kRemedyVersion = "Убедитесь, что база данных имеет ту версию, которую обновляет эта программа обновления: база другой версии (в том числе уже обновленная) этим выпуском не обновляется.";
const char* const kRemedyFreeSpace = "Освободите место на диске с базой данных и повторите проверку.";
// clang-format on

void Log(const std::string& text) {
    SaveExceptionToLog(text);
    ProcessMessages();
}

// A finding as one line of the log: line breaks of a quoted error become blanks.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// One check's log line: what was checked, and what was found.
void Finding(const std::string& what, const std::string& found) {
    Log(what + ": " + OneLine(found));
}

// Runs one check; its error is the finding (failure). A failure of the log itself is no finding:
// it ends the whole check as an error, so that a check nobody could follow never reads "ready".
template <typename Check> bool Passes(Check&& check, std::string& failure) {
    try {
        check();
        return true;
    } catch (const InOutError&) {
        throw;
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
}

const std::string& ClientLibrary() {
    return Window().Profile().ClientLibraryName;
}

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "; ") + name;
    return text;
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length == 0 || length >= sizeof path ? "" : FolderPart(path);
}

void CheckUnfinishedRun(Problems& problems);

// The location and its parts, and the server discovery, as the run's first stages find them.
// False when nothing else can be checked.
bool CheckLocation(const std::string& location, const std::string& projectName,
                   Problems& problems) {
    std::string failure, parts;
    if (!Passes([&] { InitVariables(location); }, failure)) {
        Finding("Путь к обновляемой программе и сервер Firebird", failure);
        problems.push_back({failure, kRemedyLocation});
        return false;
    }
    if (!Passes([&] { parts = FoundPartsText(location, projectName); }, failure)) {
        // A run ended during its rollback can leave neither part: its backup is the way out.
        CheckUnfinishedRun(problems);
        Finding("Путь к обновляемой программе и сервер Firebird", failure);
        problems.push_back({failure, kRemedyLocation});
        return false;
    }
    Finding("Части программы", "в каталоге \"" + location + "\" обнаружены " + parts +
                                   " программы \"" + projectName + "\"");
    if (FbServParams.ServerType.empty())
        Finding("Сервер Firebird", "на этом компьютере не обнаружен");
    else
        Finding("Сервер Firebird", "обнаружен сервер " + FbServParams.ServerType + ", служба \"" +
                                       FbServParams.ServiceName + "\"");
    return true;
}

// An update that was ended half-way makes every new run refuse until its backup is restored.
void CheckUnfinishedRun(Problems& problems) {
    std::string failure;
    const std::string what = "Незавершенное предыдущее обновление";
    // The check changes nothing: a finished run's marker is left for the run to remove.
    if (Passes([] { RefuseAfterUnfinishedRun("Обновление не начато, ничего не изменено.", false); },
               failure)) {
        Finding(what, "не обнаружено");
        return;
    }
    Finding(what, failure);
    problems.push_back({failure, kRemedyUnfinished});
}

// The run's own lock check: the location renamed and renamed back.
void CheckLocationRename(const std::string& what, Problems& problems) {
    std::string failure;
    if (Passes([] { CheckFolderLocks(); }, failure)) {
        Finding(what, "не обнаружены");
        return;
    }
    // The rename back may have failed: then the check has changed the installation, and says so.
    const std::string folder = ExcludeTrailingBackslash(Context.ProgramLocation);
    if (!FolderExists(folder) && FolderExists(folder + "_")) {
        const std::string moved = "Папка программы осталась переименованной: \"" + folder +
                                  "_\" вместо \"" + folder + "\".";
        Finding(what, failure + " " + moved);
        problems.push_back({failure + "\r" + moved,
                            "Переименуйте папку \"" + folder + "_\" обратно в \"" + folder +
                                "\", закройте программы, открывшие ее, и повторите проверку.",
                            true});
        return;
    }
    Finding(what, failure);
    problems.push_back(
        {failure, std::string(kRemedyLocks) + (Context.ServerPartFound ? kRemedyLocksServer : "")});
}

// True when another program holds the file open: it does not open for this one alone.
bool HeldOpen(const std::string& path) {
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return false;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The files under folder that another program holds open, but for the one named except.
void CollectHeldFiles(const std::string& folder, const std::string& except,
                      std::vector<std::string>& held) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> folders;
    do {
        const std::string name = found.cFileName;
        const std::string path = JoinPath(folder, name);
        if (name == "." || name == ".." || found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(path);
        else if (lstrcmpiA(path.c_str(), except.c_str()) != 0 && HeldOpen(path))
            held.push_back(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& sub : folders)
        CollectHeldFiles(sub, except, held);
}

// While users work the server holds the database file open, and Windows does not rename a folder
// with an open file inside: the run checks its locks by renaming the whole location only once the
// server has let go. While the server holds the file, the check looks at the parts one by one
// instead: the client part renamed and renamed back, every other file opened for this program
// alone, the name the run renames the location to free; the database file is the server's.
void CheckLocks(Problems& problems) {
    const std::string what = "Блокировки папки " + Context.ProgramLocation;
    const std::string databaseFile =
        JoinPath(Context.DatabaseDir, Window().Profile().DatabaseFileName);
    if (!Context.ServerPartFound || !HeldOpen(databaseFile)) {
        CheckLocationRename(what, problems);
        return;
    }
    std::vector<std::string> found;
    const std::string location = ExcludeTrailingBackslash(Context.ProgramLocation);
    if (GetFileAttributesA((location + "_").c_str()) != INVALID_FILE_ATTRIBUTES)
        found.push_back("уже есть папка или файл \"" + location +
                        "_\": обновление не сможет переименовать папку программы для проверки");
    const std::string exeFolder = ExeFolder() + "\\";
    if (lstrcmpiA(exeFolder.substr(0, location.size() + 1).c_str(), (location + "\\").c_str()) == 0)
        found.push_back("программа обновления запущена из папки обновляемой программы");
    if (FolderExists(Context.ProgramDir)) {
        const std::string sibling = Context.ProgramDir + "_";
        if (!MoveFileA(Context.ProgramDir.c_str(), sibling.c_str())) {
            found.push_back("папку \"" + Context.ProgramDir +
                            "\" держит открытой другая программа (в том числе файл-менеджер или "
                            "сама программа)");
        } else if (!MoveFileA(sibling.c_str(), Context.ProgramDir.c_str())) {
            const std::string moved = "Папка клиентской части осталась переименованной: \"" +
                                      sibling + "\" вместо \"" + Context.ProgramDir + "\".";
            Finding(what, moved);
            problems.push_back({moved,
                                "Переименуйте папку \"" + sibling + "\" обратно в \"" +
                                    Context.ProgramDir + "\" и повторите проверку.",
                                true});
            return;
        }
    }
    std::vector<std::string> held;
    CollectHeldFiles(location, databaseFile, held);
    for (const std::string& file : held)
        found.push_back("файл \"" + file + "\" открыт другой программой");
    const std::string server = "файл базы данных " + databaseFile +
                               " открыт сервером Firebird (так и должно быть, пока с базой данных "
                               "работают: обновление переводит ее в однопользовательский режим и "
                               "останавливает службу, прежде чем проверять блокировки)";
    if (found.empty()) {
        Finding(what, "не обнаружены; " + server);
        return;
    }
    std::string text;
    for (const std::string& item : found)
        text += (text.empty() ? "" : "; ") + item;
    Finding(what, text + "; " + server);
    problems.push_back(
        {"Обнаружены блокировки папки " + Context.ProgramLocation + ": " + text + ".",
         kRemedyLocks});
}

// A folder of the system's temporary folder, removed with everything in it when it goes.
class ScratchFolder {
public:
    ScratchFolder() {
        char temp[MAX_PATH] = {};
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length >= sizeof temp)
            throw Error("Невозможно определить временную папку Windows!");
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        path_ = JoinPath(temp, "XqvReady" + TimeStampText(now) + "_" +
                                   std::to_string(GetCurrentProcessId()));
        CreateFolder(path_);
    }
    ~ScratchFolder() {
        try {
            DeleteFolder(path_);
        } catch (const std::exception&) {
            // Only a file of the system's temporary folder can stay behind.
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The payload unpacks as the run unpacks it (into a folder of its own outside the installation)
// and brings the release's client files.
void CheckPayload(Problems& problems) {
    std::string failure, missing;
    const bool unpacked = Passes(
        [&] {
            ScratchFolder folder;
            UnpackPayload(folder.Path());
            for (const char* name : kReleaseClientFiles)
                if (!FileExists(JoinPath(folder.Path(), name)))
                    missing += (missing.empty() ? "" : ", ") + std::string(name);
        },
        failure);
    const std::string what = "Пакет обновления";
    if (!unpacked) {
        Finding(what, failure);
        problems.push_back({"Пакет обновления не распаковывается: " + failure, kRemedyPayload});
    } else if (Context.ClientPartFound && !missing.empty()) {
        const std::string found = "в пакете обновления нет клиентских файлов выпуска: " + missing;
        Finding(what, found);
        problems.push_back({found, kRemedyPayload});
    } else if (Context.ClientPartFound) {
        Finding(what, "распаковывается, клиентские файлы выпуска на месте");
    } else {
        Finding(what, "распаковывается");
    }
}

// The program's own folder: the script library and the client library load.
void CheckLibraries(Problems& problems) {
    std::string failure;
    const std::string folder = ExeFolder();
    if (Passes([] { CheckScriptLibrary(); }, failure)) {
        Finding("Библиотека SqlScript.dll",
                "загружается, функции Connect, ExecScriptText и ExecScriptFile найдены");
    } else {
        Finding("Библиотека SqlScript.dll", failure);
        problems.push_back({failure, "Положите файл SqlScript.dll из комплекта программы "
                                     "обновления в ее папку " +
                                         folder + " и повторите проверку."});
    }
    const std::string what = "Клиентская библиотека " + ClientLibrary();
    if (Passes([] { fb::ClientLibrary::Load(ClientLibrary()); }, failure)) {
        Finding(what, "загружается");
    } else {
        Finding(what, failure);
        problems.push_back({failure, kRemedyClientLibrary});
    }
}

// True when the database can be asked: the service of the server found runs (or no service was
// found, when a server may still answer).
bool CheckService(Problems& problems) {
    const std::string& service = FbServParams.ServiceName;
    // The run's own refusal: no service, or one the service manager does not open.
    const std::string absence = ServiceAbsence();
    if (!absence.empty()) {
        const std::string found =
            absence + ": обновление не сможет остановить и запустить службу и откажется обновлять "
                      "СЕРВЕРНУЮ часть, ничего не изменив";
        Finding("Служба Firebird-сервера", found);
        const bool denied =
            !service.empty() && ServiceOpenError("", service) == ERROR_ACCESS_DENIED;
        problems.push_back({found + ".", service.empty() ? kRemedyServiceMissing
                                         : denied        ? kRemedyServiceRights
                                                         : kRemedyServiceNotInstalled});
        return true;
    }
    const std::string what = "Служба Firebird-сервера \"" + service + "\"";
    if (GetServiceState("", service) == SERVICE_RUNNING) {
        Finding(what, "запущена");
        return true;
    }
    Finding(what, "не запущена");
    problems.push_back(
        {"Служба Firebird-сервера \"" + service + "\" не запущена.", kRemedyServiceStopped});
    return false;
}

// The users attached, through the attachment that also proves the password; they are an obstacle
// when usersCount (the update cuts them off). False when the database could not be attached.
bool CheckAttachment(const std::string& password, Problems& problems, bool usersCount = true) {
    std::vector<std::string> users;
    std::string failure;
    if (!Passes(
            [&] {
                GetAttachedUsers(ClientLibrary(), Context.DbConnectString, "SYSDBA", password, "",
                                 users);
            },
            failure)) {
        Finding("Подключение к базе данных " + Context.DbConnectString, failure);
        problems.push_back({"Не удалось подключиться к базе данных " + Context.DbConnectString +
                                " с заданным паролем:\r" + failure,
                            kRemedyAttach});
        return false;
    }
    Finding("Подключение к базе данных " + Context.DbConnectString, "выполнено с заданным паролем");
    // Only a super server tells who is attached; the run warns about any other kind as a whole.
    if (FbServParams.ServerType != "SUPER") {
        Finding("Подключенные пользователи",
                "сервер этого вида не сообщает их; обновление предупредит, что оборвет все "
                "подключения к базам данных этого сервера");
    } else if (users.empty()) {
        Finding("Подключенные пользователи", "нет");
    } else {
        Finding("Подключенные пользователи", JoinedNames(users));
        if (usersCount)
            problems.push_back(
                {"К базе данных подключены пользователи: " + JoinedNames(users) + ".",
                 kRemedyUsers});
    }
    return true;
}

// The server's service manager, through which the run switches the database's mode: the
// database's header read through it, then (for an online database) a request of the kind the
// shutdown is, that changes nothing. Answers the mode the header names (-1: not read).
long CheckServiceManager(const std::string& password, Problems& problems) {
    const std::string& database = Context.DbConnectString;
    std::string failure, header;
    const std::string what = "Служба управления сервером Firebird";
    if (!Passes([&] { header = ReadDatabaseHeader(ClientLibrary(), database, "SYSDBA", password); },
                failure)) {
        Finding(what + ", чтение заголовка базы данных", failure);
        problems.push_back({"Сервер Firebird отклонил запрос к службе управления для базы данных " +
                                database + ":\r" + failure,
                            kRemedyServices});
        return -1;
    }
    const long mode = ShutdownModeFromHeader(header);
    Finding(what + ", чтение заголовка базы данных", "выполнено");
    if (mode > 0) return mode;
    if (!Passes([&] { ProbeMaintenanceService(ClientLibrary(), database, "SYSDBA", password); },
                failure)) {
        Finding(what + ", запрос обслуживания базы данных", failure);
        problems.push_back({"Сервер Firebird отклонил запрос обслуживания базы данных " + database +
                                ", того же вида, что перевод в однопользовательский режим: "
                                "обновление остановится на этом переводе.\r" +
                                failure,
                            kRemedyServices});
    } else {
        Finding(what + ", запрос обслуживания базы данных",
                "выполнен (тот же вид запроса переводит базу данных в однопользовательский "
                "режим)");
    }
    return mode;
}

// The server's version as its attachment reports it: what it understands. Unknown: major -1.
ServerVersion CheckServerVersion(const std::string& password) {
    std::string text, failure;
    ServerVersion version;
    const std::string what = "Версия сервера Firebird";
    if (!Passes(
            [&] {
                text =
                    ReadServerVersion(ClientLibrary(), Context.DbConnectString, "SYSDBA", password);
            },
            failure)) {
        Finding(what, "не определена: " + failure);
        return version;
    }
    version.text = text;
    if (!ParseServerVersion(text, version.major, version.minor)) {
        version.major = -1;
        Finding(what, "\"" + text + "\" (номер версии не распознан)");
        return version;
    }
    Finding(what, text);
    return version;
}

// The mode the header named; where it could not be read, the database's own monitoring table,
// which servers before 2.1 do not have: there the mode is unknown, never guessed.
void CheckMode(const std::string& password, long headerMode, const ServerVersion& version,
               Problems& problems) {
    std::string failure;
    long mode = headerMode;
    const std::string what = "Режим базы данных";
    const std::string unread = "Не удалось определить режим базы данных: заголовок базы данных "
                               "не прочитан через службу управления сервером (см. выше)";
    if (mode < 0 && version.major >= 0 && version.major * 100 + version.minor < 201) {
        const std::string found =
            unread + ", а таблиц мониторинга (MON$) у сервера " + version.text + " нет.";
        Finding(what, "не определен: заголовок базы данных не прочитан, а таблиц мониторинга "
                      "(MON$) у сервера " +
                          version.text + " нет");
        problems.push_back({found, kRemedyServices});
        return;
    }
    if (mode < 0 && !Passes(
                        [&] {
                            mode = ReadShutdownMode(ClientLibrary(), Context.DbConnectString,
                                                    "SYSDBA", password);
                        },
                        failure)) {
        Finding(what, "не определен: " + failure);
        problems.push_back(
            {unread + ", а таблица мониторинга MON$DATABASE не прочитана:\r" + failure,
             kRemedyServices});
        return;
    }
    if (mode == 0) {
        Finding(what, "многопользовательский (Online)");
        return;
    }
    Finding(what, "однопользовательский (Shutdown)");
    problems.push_back({"База данных уже находится в однопользовательском режиме (Shutdown): "
                        "обновление не сможет перевести ее в этот режим и остановится.",
                        kRemedyShutdown});
}

// The run's own check of the embedded script (statements, code page, a complete end). False
// when the run would refuse it.
bool CheckScriptSoundness(Problems& problems) {
    std::string fault;
    const std::string what = "Скрипт обновления";
    if (!Passes([&] { fault = ReleaseScriptFault(LoadResourceBytes("script", "TEXT")); }, fault))
        fault = "не читается: " + fault;
    if (fault.empty()) {
        Finding(what, "исправен");
        return true;
    }
    const std::string failure = "Скрипт обновления базы данных, встроенный в программу "
                                "обновления, " +
                                fault + ": обновление откажется его выполнять.";
    Finding(what, failure);
    problems.push_back({failure, kRemedyPayload});
    return false;
}

// The release check of the embedded script, in a transaction that is rolled back.
void CheckReleaseVersion(const std::string& password, Problems& problems) {
    std::string failure, statement;
    const std::string what = "Проверка версии базы данных";
    if (!Passes([&] { statement = FirstExecutableStatement(LoadResourceText("script", "TEXT")); },
                failure)) {
        Finding(what, failure);
        problems.push_back({failure, kRemedyPayload});
        return;
    }
    if (!IsReleaseCheck(statement)) {
        Finding(what, "не выполнялась: скрипт обновления не начинается с проверки версии");
        return;
    }
    if (Passes(
            [&] {
                ExecuteRolledBack(ClientLibrary(), Context.DbConnectString, "SYSDBA", password,
                                  statement);
            },
            failure)) {
        Finding(what, statement + " - версия подходит (транзакция отменена)");
        return;
    }
    const std::string report = ScriptFailureText(statement, failure);
    Finding(what, "не пройдена (транзакция отменена): " + report);
    problems.push_back({"Проверка версии базы данных не пройдена:\r" + report, kRemedyVersion});
}

// The free space the run's check asks for, with the database file's size as its folder lists
// it: the running server holds the file open.
void CheckFreeSpace(Problems& problems) {
    const ProjectProfile& profile = Window().Profile();
    const std::string file = JoinPath(Context.DatabaseDir, profile.DatabaseFileName);
    const std::string root = DrivePart(Context.DatabaseDir) + "\\";
    const std::string what = "Свободное место на диске \"" + root + "\"";
    const int32_t sizeMb = GetListedFileSizeScaled(file, 20);
    std::string failure;
    if (sizeMb == -1) {
        failure = "Невозможно определить размер файла базы данных " + file + "!";
    } else if (Passes(
                   [&] {
                       CheckFreeSizeFor(sizeMb, root,
                                        static_cast<uint8_t>(profile.FreeSpaceFactor));
                   },
                   failure)) {
        const int64_t required = int64_t(sizeMb) * static_cast<uint8_t>(profile.FreeSpaceFactor);
        Finding(what, "достаточно (требуется не менее " + std::to_string(required) + " МБ)");
        return;
    }
    Finding(what, failure);
    problems.push_back({failure, kRemedyFreeSpace});
}

void CheckServerPart(const std::string& password, Problems& problems) {
    CheckLibraries(problems);
    const bool scriptSound = CheckScriptSoundness(problems);
    if (CheckService(problems)) {
        if (CheckAttachment(password, problems)) {
            const ServerVersion version = CheckServerVersion(password);
            CheckMode(password, CheckServiceManager(password, problems), version, problems);
            if (scriptSound)
                CheckReleaseVersion(password, problems);
            else
                Log("Проверка версии базы данных не выполнялась: скрипт обновления неисправен.");
        } else {
            Log("Режим базы данных, подключенные пользователи и версия базы данных не "
                "проверялись: нет подключения к базе данных.");
        }
    } else {
        Log("Подключение к базе данных, ее режим, подключенные пользователи и версия не "
            "проверялись: служба Firebird-сервера не запущена.");
    }
    CheckFreeSpace(problems);
}

} // namespace

std::vector<ReadinessProblem> CheckTrialPrerequisites(const std::string& password) {
    Problems problems;
    CheckLibraries(problems);
    const bool scriptSound = CheckScriptSoundness(problems);
    if (!CheckService(problems)) {
        Log("Подключение к базе данных и ее версия не проверялись: служба Firebird-сервера не "
            "запущена.");
    } else if (!CheckAttachment(password, problems, false)) {
        Log("Режим и версия базы данных не проверялись: нет подключения к базе данных.");
    } else {
        // The trial backs the database up through the service manager, and a database in
        // shutdown is one a run left closed or someone closed by hand: not one to try a release on.
        const ServerVersion version = CheckServerVersion(password);
        CheckMode(password, CheckServiceManager(password, problems), version, problems);
        if (scriptSound) CheckReleaseVersion(password, problems);
    }
    return problems;
}

std::string FirstExecutableStatement(const std::string& script) {
    script::StatementSplitter splitter(script);
    script::Statement statement;
    while (splitter.Next(statement))
        if (script::ParseDirective(statement.text).kind == script::DirectiveKind::None)
            return std::string(statement.text);
    return "";
}

std::string ReadinessReport(const std::vector<ReadinessProblem>& problems) {
    if (problems.empty())
        return "Все проверки пройдены: программа готова к обновлению.\r\rНичего не изменено.";
    std::string text =
        "Обновление сейчас не пройдет. Обнаружено проблем: " + std::to_string(problems.size()) +
        ".";
    int number = 0;
    bool changed = false;
    for (const ReadinessProblem& problem : problems) {
        text += "\r\r" + std::to_string(++number) + ". " + problem.finding + "\r" +
                "Что сделать: " + problem.remedy;
        changed = changed || problem.changedSomething;
    }
    return text + (changed ? "\r\rВнимание: проверка не смогла вернуть изменение, названное "
                             "выше; исправьте его, как сказано."
                           : "\r\rНичего не изменено.");
}

void CheckUpdateReadiness(const std::string& location, const std::string& password,
                          const std::string& projectName) {
    Log("Проверка готовности к обновлению (ничего не изменяется)");
    Problems problems;
    if (CheckLocation(location, projectName, problems)) {
        CheckUnfinishedRun(problems);
        CheckLocks(problems);
        CheckPayload(problems);
        if (Context.ServerPartFound)
            CheckServerPart(password, problems);
        else
            Log("СЕРВЕРНАЯ часть не обнаружена: библиотеки, служба и база данных не проверялись.");
    }
    Log(problems.empty() ? "Проверка готовности к обновлению завершена: программа готова к "
                           "обновлению."
                         : "Проверка готовности к обновлению завершена: обнаружено проблем: " +
                               std::to_string(problems.size()) + ".");
    Window().ShowMessage(ReadinessReport(problems), MessageKind::Information, DialogButtons::Ok,
                         DialogAnswer::Ok);
}

} // namespace xqv
