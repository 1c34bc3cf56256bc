#include "trial_run.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include "database_mode.h"
#include "database_reach.h"
#include "downtime_forecast.h"
#include "db_services.h"
#include "errors.h"
#include "fault_point.h"
#include "live_script.h"
#include "location_lock.h"
#include "readiness.h"
#include "release_script.h"
#include "script_runner.h"
#include "run_window.h"
#include "script_splitter.h"
#include "system_routines.h"
#include "trial_folder.h"
#include "update.h"
#include "update_run.h"

namespace xqv {

namespace {

const ULONGLONG kProgressEveryMs = 3000;

void Log(const std::string& text) {
    SaveExceptionToLog(text);
    ProcessMessages();
}

const std::string& ClientLibrary() {
    return Window().Profile().ClientLibraryName;
}

double SecondsSince(ULONGLONG start) {
    return static_cast<double>(GetTickCount64() - start) / 1000.0;
}

std::string SecondsText(double seconds) {
    const long tenths = static_cast<long>(seconds * 10 + 0.5);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " с";
}

// Room for a backup file and a restored copy, each at most the database's size.
void CheckTrialSpace(uint64_t databaseBytes) {
    const std::string root = DrivePart(Context.ProgramLocation) + "\\";
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExA((Context.ProgramLocation + "\\").c_str(), &available, nullptr,
                             nullptr))
        throw Error("Невозможно определить свободное место на диске \"" + root + "\"!");
    const uint64_t required = 2 * databaseBytes;
    const std::string freeText = std::to_string(available.QuadPart >> 20) + " МБ";
    if (available.QuadPart < required)
        throw Error("Для пробного обновления на диске \"" + root + "\" нужно не менее " +
                    Megabytes(required) + " свободного места: резервная копия базы данных (" +
                    Megabytes(databaseBytes) + ") и восстановленная из нее копия. Свободно " +
                    freeText +
                    ". Освободите место на диске и повторите пробное обновление. Ничего не "
                    "изменено.");
    Log("Свободное место на диске \"" + root + "\" для пробного обновления: достаточно " +
        "(требуется не менее " + Megabytes(required) + ", свободно " + freeText + ")");
}

// How far a backup or restore has got: the tables whose data the server reports as done.
struct ServerProgress {
    std::atomic<unsigned> tables{0};
    void Count(const std::string& line) {
        if (line.find("data for table") != std::string::npos) ++tables;
    }
};

// Calls line() for a progress line at most every few seconds.
std::function<void(size_t)> EveryFewSeconds(std::function<std::string(size_t)> line) {
    auto last = std::make_shared<ULONGLONG>(GetTickCount64());
    return [last, line](size_t moved) {
        if (GetTickCount64() - *last < kProgressEveryMs) return;
        *last = GetTickCount64();
        Log(line(moved));
    };
}

// Runs a request of the server on a thread of its own, the window live; answers its seconds.
double TimedOnServer(const std::function<void()>& request,
                     const std::function<void(size_t)>& onPass = {}) {
    const ULONGLONG start = GetTickCount64();
    RunWithWindowLive(
        Window(), [&](RunWindow&) { request(); }, onPass);
    return SecondsSince(start);
}

void BackupLiveDatabase(const std::string& password, const std::string& backupFile) {
    Log("Резервное копирование рабочей базы данных средствами сервера (пользователи продолжают "
        "работу) в файл " +
        backupFile);
    ServerProgress progress;
    const double seconds = TimedOnServer(
        [&] {
            BackupDatabase(ClientLibrary(), Context.DbConnectString, "SYSDBA", password, backupFile,
                           [&](const std::string& line) { progress.Count(line); });
        },
        EveryFewSeconds([&](size_t) {
            return "Резервное копирование: записано " + Megabytes(CurrentBytes(backupFile)) +
                   ", таблиц: " + std::to_string(progress.tables.load());
        }));
    Log("Резервная копия создана за " + SecondsText(seconds) + ": " +
        Megabytes(CurrentBytes(backupFile)) + ", таблиц: " + std::to_string(progress.tables));
}

void RestoreCopy(const std::string& password, const std::string& backupFile,
                 const std::string& copyFile, const std::string& copyConnect,
                 uint64_t databaseBytes) {
    Log("Восстановление копии базы данных из резервной копии в файл " + copyFile);
    ServerProgress progress;
    const double seconds = TimedOnServer(
        [&] {
            RestoreDatabase(ClientLibrary(), backupFile, copyConnect, "SYSDBA", password,
                            [&](const std::string& line) { progress.Count(line); });
        },
        EveryFewSeconds([&](size_t) {
            const uint64_t written = CurrentBytes(copyFile);
            const uint64_t share =
                databaseBytes == 0 ? 0 : std::min<uint64_t>(99, written * 100 / databaseBytes);
            return "Восстановление копии: записано " + Megabytes(written) + " из около " +
                   Megabytes(databaseBytes) + " (" + std::to_string(share) +
                   "%), таблиц: " + std::to_string(progress.tables.load());
        }));
    Log("Копия базы данных восстановлена за " + SecondsText(seconds) + ": " +
        Megabytes(CurrentBytes(copyFile)));
}

// The run's backup copies files on this disk: how fast, measured by copying the restored copy
// with the run's own folder copy. Answers bytes per second.
double MeasureCopySpeed(const std::string& copyFolder, const std::string& target) {
    const ULONGLONG start = GetTickCount64();
    const std::vector<std::string> failed = CopyFolder(copyFolder, target);
    const double seconds = std::max(SecondsSince(start), 0.001);
    if (!failed.empty()) throw Error(failed.front());
    const uint64_t bytes = FolderBytes(target);
    DeleteFolder(target);
    const double speed = static_cast<double>(std::max<uint64_t>(bytes, 1)) / seconds;
    Log("Скорость копирования файлов на диске \"" + DrivePart(target) + "\\\": " +
        std::to_string(static_cast<long long>(speed / (1 << 20))) + " МБ/с (копия базы " +
        "данных, " + Megabytes(bytes) + ", за " + SecondsText(seconds) + ")");
    return speed;
}

double UnpackPayloadTimed(const std::string& folder) {
    const ULONGLONG start = GetTickCount64();
    CreateFolder(folder);
    UnpackPayload(folder);
    const double seconds = SecondsSince(start);
    DeleteFolder(folder);
    Log("Пакет обновления распакован за " + SecondsText(seconds));
    return seconds;
}

size_t StatementCount(const std::string& script) {
    script::StatementSplitter splitter(script);
    script::Statement statement;
    size_t count = 0;
    while (splitter.Next(statement))
        ++count;
    return count;
}

struct ScriptOutcome {
    bool passed = false;
    bool refused = false; // something would reach outside the copy: the script was not run
    std::string failure;
    double seconds = 0;
};

std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += "\r- " + item;
    return text;
}

// What in the restored copy reaches beyond it: the same files and databases the live database
// reaches. The script could fire any of it, so the trial refuses to run on such a copy.
std::vector<std::string> CopyReachesOutside(const std::string& password,
                                            const std::string& copyConnect) {
    DatabaseReach reach;
    RunWithWindowLive(Window(), [&](RunWindow&) {
        reach = ReadDatabaseReach(ClientLibrary(), copyConnect, "SYSDBA", password);
    });
    std::vector<std::string> found;
    for (const std::string& table : reach.externalTables)
        found.push_back("внешняя таблица " + table);
    for (const std::string& file : reach.files)
        found.push_back("файл базы данных " + file);
    for (const StoredCode& code : reach.code) {
        const std::string what = code.external ? "вызывает внешний код (EXTERNAL NAME)"
                                 : !code.readError.empty()
                                     ? "ее текст не прочитан: " + code.readError
                                     : OutsideReach(code.source);
        if (!what.empty()) found.push_back(code.kind + " " + code.name + ": " + what);
    }
    return found;
}

// The embedded script on the copy, as stage 9 runs it on the live database.
ScriptOutcome RunScriptOnCopy(const std::string& password, const std::string& copyConnect) {
    const std::string script = XQV_FAULT_SCRIPT(LoadResourceText("script", "TEXT"));
    ScriptOutcome outcome;
    const OutsideStatement outside = FirstOutsideStatement(script);
    if (!outside.statement.empty()) {
        outcome.failure = "Скрипт обновления содержит оператор, который " + outside.reach +
                          ". Пробное обновление такие операторы не выполняет, чтобы не изменить "
                          "ничего, кроме копии:\r" +
                          outside.statement;
        outcome.refused = true;
        Log(outcome.failure);
        return outcome;
    }
    const std::vector<std::string> reach = CopyReachesOutside(password, copyConnect);
    if (!reach.empty()) {
        outcome.failure = "В базе данных есть то, что обращается за ее пределы; на копии оно "
                          "обратилось бы к тем же файлам и базам данных, что и рабочая база, "
                          "поэтому скрипт обновления на копии не выполнялся:" +
                          Listed(reach);
        outcome.refused = true;
        Log(outcome.failure);
        return outcome;
    }
    Log("Проверено: ни скрипт обновления, ни код базы данных не обращаются к другим базам "
        "данных и не создают файлов вне копии.");
    const size_t total = StatementCount(script);
    Log("Выполняется скрипт обновления на копии базы данных (операторов: " + std::to_string(total) +
        ")");
    const ULONGLONG start = GetTickCount64();
    try {
        // A test build can fail here as a copy that refuses the connection would.
        XQV_FAULT_POINT("trial-connect");
        RunScriptTextLive(ClientLibrary(), copyConnect, "SYSDBA", "WIN1251", password, "", script,
                          Window(), 1, EveryFewSeconds([total](size_t moved) {
                              return "Скрипт на копии: выполнено операторов: " +
                                     std::to_string(std::min(moved, total)) + " из " +
                                     std::to_string(total);
                          }));
        outcome.passed = true;
    } catch (const ScriptStatementError& e) {
        // A statement failed: the real run would stop on it. Anything else (the library, the
        // copy refusing the connection) says nothing of the release and ends the trial.
        outcome.failure = e.what();
    }
    outcome.seconds = SecondsSince(start);
    return outcome;
}

// clang-format off
const char* const kCopyOnly = "Пробное обновление работало только с копией базы данных в своей папке: копия восстановлена без теневых копий, и перед выполнением скрипта проверено, что ни скрипт обновления, ни код самой базы данных не обращаются к другим базам данных и не создают файлов вне копии (внешние таблицы, вторичные файлы и теневые копии, EXECUTE STATEMENT ... ON EXTERNAL, внешний код).";
const char* const kCopyOnlyNotRun = "Пробное обновление работало только с копией базы данных в своей папке; скрипт обновления на ней не выполнялся.";
const char* const kInterrupted = "Пробное обновление работает только с копией базы данных в своей папке: рабочая база данных им не изменялась.";
// clang-format on

// The live database's mode as the server reports it now: 0 online, above 0 one of the shutdown
// modes, -1 when it could not be read (failure says why).
long LiveMode(const std::string& password, std::string& failure) {
    try {
        std::string header;
        RunWithWindowLive(Window(), [&](RunWindow&) {
            header =
                ReadDatabaseHeader(ClientLibrary(), Context.DbConnectString, "SYSDBA", password);
        });
        const long mode = ShutdownModeFromHeader(header);
        if (mode < 0) failure = "сервер не сообщил заголовок базы данных";
        return mode;
    } catch (const InOutError&) {
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
        return -1;
    }
}

// What the live database's mode was: online when the trial began (it refuses otherwise), and now.
std::string LiveModeText(const std::string& password) {
    std::string failure;
    const long mode = LiveMode(password, failure);
    if (mode == 0)
        return "Рабочая база данных в начале и в конце пробного обновления работала в "
               "многопользовательском режиме (Online): пользователи могли работать все это время.";
    if (mode > 0)
        return "Внимание: рабочая база данных сейчас в однопользовательском режиме (Shutdown), "
               "хотя в начале пробного обновления работала в многопользовательском; пробное "
               "обновление ее режим не меняло. Выясните, кто перевел ее, и верните в "
               "многопользовательский режим (меню \"Сервис\").";
    return "Режим рабочей базы данных в конце пробного обновления определить не удалось: " +
           failure;
}

// The readiness check's server checks; a failure ends the trial with the check's own report.
bool PrerequisitesPass(const std::string& password) {
    const std::vector<ReadinessProblem> problems = CheckTrialPrerequisites(password);
    if (problems.empty()) return true;
    Log("Пробное обновление не выполнялось: обнаружено проблем: " +
        std::to_string(problems.size()) + ".");
    Window().ShowMessage("Пробное обновление не выполнялось.\r\r" + ReadinessReport(problems),
                         MessageKind::Information, DialogButtons::Ok, DialogAnswer::Ok);
    return false;
}

struct TrialResult {
    ScriptOutcome script;
    TrialMeasurements measured;
    bool folderRemoved = false;
};

// Everything the trial does in its folder: the backup, the copy, the measurements, the script.
// The folder is gone when this returns, and removed (as far as it can be) when this throws.
TrialResult TrialInItsFolder(const std::string& password, uint64_t databaseBytes) {
    TrialResult result;
    TrialMeasurements& measured = result.measured;
    measured.backupBytes = FolderBytes(Context.DatabaseDir) +
                           (Context.ClientPartFound ? FolderBytes(Context.ProgramDir) : 0);
    TrialFolder folder(Context.ProgramLocation);
    const std::string backupFile = JoinPath(folder.Path(), "copy.fbk");
    const std::string copyFolder = JoinPath(folder.Path(), "DB_Copy");
    const std::string copyFile = JoinPath(copyFolder, Window().Profile().DatabaseFileName);
    const std::string copyConnect = Window().Profile().DbConnectPrefix + copyFile;
    CreateFolder(copyFolder);

    XQV_FAULT_POINT("trial-backup");
    BackupLiveDatabase(password, backupFile);
    XQV_FAULT_POINT("trial-restore");
    RestoreCopy(password, backupFile, copyFile, copyConnect, databaseBytes);
    if (!DeleteFileA(backupFile.c_str()))
        throw Error("Невозможно удалить файл " + backupFile + "!");
    measured.copySpeed = MeasureCopySpeed(copyFolder, JoinPath(folder.Path(), "CopySpeed"));
    measured.unpack = UnpackPayloadTimed(JoinPath(folder.Path(), "New"));
    XQV_FAULT_POINT("trial-script");
    result.script = RunScriptOnCopy(password, copyConnect);
    measured.script = result.script.seconds;
    if (result.script.passed) {
        Log("Скрипт обновления выполнен на копии без ошибок за " +
            SecondsText(result.script.seconds));
        // The shutdown and the online switch of the run, timed on the copy.
        measured.shutdown = TimedOnServer(
            [&] { ShutdownDatabase(ClientLibrary(), copyConnect, "SYSDBA", password); });
        measured.online = TimedOnServer(
            [&] { BringDatabaseOnline(ClientLibrary(), copyConnect, "SYSDBA", password); });
        for (const std::string& line : ForecastLines(ForecastDowntime(measured)))
            Log(line);
    } else {
        Log("Скрипт обновления на копии базы данных не выполнен.");
    }
    result.folderRemoved = folder.Remove();
    return result;
}

std::string TrialReport(const TrialResult& result) {
    const ScriptOutcome& script = result.script;
    std::string report;
    if (script.passed) {
        report = "Пробное обновление на копии базы данных прошло: скрипт обновления выполнен без "
                 "ошибок.\r\rВремя выполнения скрипта на копии: " +
                 (script.seconds < 60 ? SecondsText(script.seconds)
                                      : MinutesAndSeconds(script.seconds)) +
                 ".\rОжидаемое время простоя при обновлении: около " +
                 MinutesAndSeconds(TotalSeconds(ForecastDowntime(result.measured))) +
                 " (по шагам - в журнале).";
    } else if (script.refused) {
        report = "Пробное обновление на копии базы данных не выполнено.\r\r" + script.failure +
                 "\r\rСообщите об этом поставщику выпуска.";
    } else {
        report = "Пробное обновление на копии базы данных НЕ прошло: скрипт обновления "
                 "остановился с ошибкой.\r\r" +
                 script.failure +
                 "\r\rОбновление с этим выпуском остановится на том же операторе, после чего "
                 "программа будет восстановлена из резервной копии, а пользователи будут "
                 "отключены напрасно. Сообщите об ошибке поставщику выпуска.";
    }
    report += std::string("\r\r") + (script.refused ? kCopyOnlyNotRun : kCopyOnly);
    if (!result.folderRemoved)
        report += "\r\rПапку пробного обновления удалить не удалось: см. журнал.";
    return report;
}

} // namespace

void TrialUpdateCommand(const std::string& location, const std::string& password) {
    Log("Пробное обновление на копии базы данных (рабочая база данных не изменяется, "
        "пользователи продолжают работу)");
    InitVariables(location);
    RequireServerPart();
    // After a run that left something to undo the database may be half-updated: no trial on it.
    RefuseAfterUnfinishedRun("Пробное обновление не выполнялось, ничего не изменено.");
    // The trial shuts its copy down, brings it online and runs the script: not while another
    // updater stops the service.
    ServerLock server;
    if (!PrerequisitesPass(password)) return;
    RemoveAbandonedTrials(Context.ProgramLocation);
    const std::string databaseFile =
        JoinPath(Context.DatabaseDir, Window().Profile().DatabaseFileName);
    const uint64_t databaseBytes = CurrentBytes(databaseFile);
    if (databaseBytes == 0)
        throw Error("Невозможно определить размер файла базы данных " + databaseFile + "!");
    CheckTrialSpace(databaseBytes);
    const ULONGLONG start = GetTickCount64();
    TrialResult result;
    try {
        result = TrialInItsFolder(password, databaseBytes);
    } catch (const InOutError&) {
        throw;
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw Error("Пробное обновление прервано ошибкой:\r" + std::string(e.what()) + "\r\r" +
                    kInterrupted);
    }
    const std::string mode = LiveModeText(password);
    Log("Пробное обновление завершено за " + MinutesAndSeconds(SecondsSince(start)) + ". " + mode);
    Window().ShowMessage(TrialReport(result) + "\r\r" + mode,
                         result.script.passed ? MessageKind::Information : MessageKind::Warning,
                         DialogButtons::Ok, DialogAnswer::Ok);
}

} // namespace xqv
