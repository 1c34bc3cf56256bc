#include "update_run.h"

#include "errors.h"
#include "fault_point.h"
#include "release_script.h"
#include "run_window.h"
#include "server_stages.h"
#include "system_routines.h"
#include "update.h"

namespace xqv {

std::string FormatErrorText(const std::string& previous, const std::string& message) {
    if (previous.empty()) return message;
    return previous + "\r" + "\r" + "Exception!" + "\r" + "Message: " + message;
}

void LogRecordingFailure(const std::string& text, std::string& errorText) {
    try {
        SaveExceptionToLog(text);
    } catch (const std::exception& e) {
        errorText = FormatErrorText(errorText, e.what());
    }
}

const char* const kReleaseClientFiles[2] = {"OrveLin.exe", "OrveLin.chm"};

std::string FoundPartsText(const std::string& location, const std::string& projectName) {
    const UpdateContext& c = Context;
    if (c.ClientPartFound && c.ServerPartFound) return "КЛИЕНТСКАЯ и СЕРВЕРНАЯ части";
    if (c.ClientPartFound) return "КЛИЕНТСКАЯ часть";
    if (c.ServerPartFound) return "СЕРВЕРНАЯ часть";
    throw Error("В каталоге \"" + location +
                "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей программы \"" + projectName +
                "\"");
}

namespace {

// A copy of a whole tree that left a file behind is an error: an incomplete backup or restore
// must not pass as complete.
void CopyFolderCompletely(const std::string& source, const std::string& dest) {
    const std::vector<std::string> failed = CopyFolder(source, dest);
    if (!failed.empty()) throw Error(failed.front());
}

// The file in a temporary folder that says its run has begun to change the installation and has
// not yet brought it to a whole state (the new release, or the old one restored). While it is
// there, the folder's backup may be the only good copy of the installation.
const char* const kUnfinishedMarker = "Обновление не завершено.txt";

std::string UnfinishedMarker(const std::string& tempDir) {
    return JoinPath(tempDir, kUnfinishedMarker);
}

void MarkUnfinished() {
    const std::string marker = UnfinishedMarker(Context.TempDir);
    const std::string text = "Обновление программы, начатое в этой папке, не завершено. Резервная "
                             "копия программы находится в папке " +
                             Context.BackupDir + ".\r\n";
    if (!WriteNewFile(marker, text)) throw Error("Невозможно создать файл " + marker + "!");
}

void ClearUnfinished() {
    const std::string marker = UnfinishedMarker(Context.TempDir);
    if (!DeleteFileA(marker.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        throw Error("Невозможно удалить файл " + marker + "!");
}

// After a rollback that did not complete the marker must be there, whatever removed it.
void KeepUnfinishedMarker(std::string& errorText) {
    if (FileExists(UnfinishedMarker(Context.TempDir))) return;
    try {
        MarkUnfinished();
    } catch (const std::exception& e) {
        errorText = FormatErrorText(errorText, e.what());
    }
}

} // namespace

// A run that was ended half-way (the process killed, the machine switched off) leaves its marker
// behind. A new run would back up whatever that run left and could then restore a half-updated
// installation; so it is refused before anything is touched, and the administrator is told where
// the good copy is.
void RefuseAfterUnfinishedRun() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(Context.ProgramLocation, "Tmp$*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::string unfinished;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::string tempDir = JoinPath(Context.ProgramLocation, found.cFileName);
        if (FileExists(UnfinishedMarker(tempDir))) unfinished = tempDir;
    } while (unfinished.empty() && FindNextFileA(search, &found));
    FindClose(search);
    if (unfinished.empty()) return;
    // The steps name what the backup holds; the database needs the server to let go of it.
    const std::string backup = JoinPath(unfinished, "Old");
    const bool program = FolderExists(JoinPath(backup, "Program"));
    const bool database = FolderExists(JoinPath(backup, "DB_Data"));
    std::string restore = program && database ? "папки \"Program\" и \"DB_Data\""
                          : database          ? "папку \"DB_Data\""
                                              : "папку \"Program\"";
    if (database)
        restore += " (файл базы данных - при остановленной службе Firebird-сервера), затем "
                   "запустите службу и переведите базу данных в многопользовательский режим (меню "
                   "\"Сервис\" -> \"Перевести базу данных в многопользовательский режим "
                   "(Online)\")";
    throw Error("Предыдущее обновление программы в каталоге \"" + Context.ProgramLocation +
                "\" не было завершено: программа может быть обновлена частично. Резервная копия "
                "находится в папке " +
                backup + ". Восстановите из нее " + restore + ", удалите файл \"" +
                UnfinishedMarker(unfinished) +
                "\" и повторите обновление. Обновление не начато, ничего не изменено.");
}

namespace {

void DetectAndConfirm(const std::string& location, const std::string& projectName) {
    // First the marker: a run ended during its rollback may have left a location where neither
    // part is found, and then the backup is what the administrator needs to hear about.
    RefuseAfterUnfinishedRun();
    const std::string parts = FoundPartsText(location, projectName);
    const std::string question = "В указанном каталоге: \"" + location + "\" - обнаружены " +
                                 parts + " программы \"" + projectName + "\"" + "\r" +
                                 "Продолжить обновление?";
    // No holds the focus: Enter answers No.
    if (Window().ShowMessage(question, MessageKind::Information, DialogButtons::YesNo,
                             DialogAnswer::No) != DialogAnswer::Yes)
        throw SilentAbort();
}

void TemporaryStructureAndPayload() {
    SaveExceptionToLog("Создание временной структуры каталогов.");
    DeleteFolder(Context.TempDir);
    CreateFolder(Context.TempDir);
    CreateFolder(Context.NewDir);
    CreateFolder(Context.BackupDir);
    UnpackPayload(Context.NewDir);
    SaveExceptionToLog("Завершено создание временной структуры каталогов.");
}

void Backup() {
    SaveExceptionToLog("Создание резервной копии программы");
    if (Context.ClientPartFound) CopyFolderCompletely(Context.ProgramDir, Context.BackupProgramDir);
    if (Context.ServerPartFound)
        CopyFolderCompletely(Context.DatabaseDir, Context.BackupDatabaseDir);
    // From here on the installation is about to change: until it is whole again, the backup
    // is what a person restores from.
    MarkUnfinished();
}

void ReplaceClientFiles() {
    SaveExceptionToLog("Обновление клиентской части");
    SaveExceptionToLog(
        "Выполняется копирование и замена файлов и каталогов клиентского приложения");
    // A client file left unreplaced is a failed update, not a success. The message names the
    // file that stood in the way: the new one when the payload did not bring it, else the old.
    for (const char* name : kReleaseClientFiles) {
        const std::string source = JoinPath(Context.NewDir, name);
        const std::string target = JoinPath(Context.ProgramDir, name);
        if (!CopyFileOverwrite(source, target))
            throw Error(CopyFailure(FileExists(source) ? target : source));
        XQV_FAULT_POINT("in-10");
    }
}

void RemoveNewDir() {
    try {
        DeleteFolder(Context.NewDir);
    } catch (const std::exception&) {
        // What is still there is told below.
    }
    // The folder itself may stay when the deletion of its contents reported nothing.
    const bool removed = !FolderExists(Context.NewDir);
    XQV_FAULT_POINT("in-11");
    if (removed)
        SaveExceptionToLog("Временная папка \"" + Context.NewDir + "\\" + "\" удалена");
    else
        SaveExceptionToLog("Не удалось удалить временную папку: " + Context.NewDir +
                           ". Попробуйте удалить ее вручную после перезагрузки компьютера.");
}

// Puts one folder back from its backup: as much as possible, every error recorded.
bool RestoreFolder(const std::string& backup, const std::string& folder, std::string& errorText) {
    bool failed = false;
    try {
        DeleteFolder(folder);
    } catch (const std::exception& e) {
        // What could not be deleted stays; the backup still goes over the rest.
        errorText = FormatErrorText(errorText, e.what());
        failed = true;
    }
    try {
        XQV_FAULT_POINT("in-restore");
        CopyFolderCompletely(backup, folder);
    } catch (const std::exception& e) {
        errorText = FormatErrorText(errorText, e.what());
        failed = true;
    }
    return !failed;
}

// What a rollback left: false members name a folder it could not put back.
struct RollbackResult {
    bool programRestored = true;
    bool databaseRestored = true;
};

RollbackResult Rollback(std::string& errorText) {
    Window().SetUpdateStageFailed(true);
    Window().SetStatusCaption("Обновление завершено с ошибками.\rВыполняется откат изменений!");
    // Whatever happens to the log, the restore runs.
    LogRecordingFailure("Обновление завершено с ошибками. Выполняется откат изменений!", errorText);
    LogRecordingFailure("Восстановление каталогов программы из резервной копии.", errorText);
    RollbackResult result;
    if (Context.ClientPartFound)
        result.programRestored =
            RestoreFolder(Context.BackupProgramDir, Context.ProgramDir, errorText);
    if (Context.ServerPartFound) {
        try {
            // A test build can make the database folder refuse its restore, as a held file does.
            XQV_FAULT_POINT("in-restore-db");
            result.databaseRestored =
                RestoreFolder(Context.BackupDatabaseDir, Context.DatabaseDir, errorText);
        } catch (const std::exception& e) {
            errorText = FormatErrorText(errorText, e.what());
            result.databaseRestored = false;
        }
    }
    if (result.programRestored && result.databaseRestored) {
        LogRecordingFailure("Завершено восстановление каталогов программы из резервной копии.",
                            errorText);
        // The installation is whole again. Should the marker stay, the next run is refused and
        // tells where the backup is: safe, so its failure is only recorded.
        try {
            ClearUnfinished();
        } catch (const std::exception& e) {
            errorText = FormatErrorText(errorText, e.what());
        }
        return result;
    }
    // The backup is now the only good copy: its marker stays, written again if it is gone.
    KeepUnfinishedMarker(errorText);
    Window().SetRollbackIncomplete(Context.BackupDir, !result.databaseRestored);
    LogRecordingFailure("Откат изменений не завершен: программа может быть обновлена частично. "
                        "Резервная копия находится в папке " +
                            Context.BackupDir + ".",
                        errorText);
    return result;
}

// The marker goes once the run has nothing left to undo. A marker that stays only makes the
// next run refuse: the update is in place, so this is an error to report, never a rollback.
void ClearMarkerOfFinishedRun(std::string& errorText) {
    try {
        ClearUnfinished();
    } catch (const std::exception& e) {
        const std::string text =
            std::string(e.what()) +
            " Обновление выполнено, новая версия установлена; "
            "восстанавливать резервную копию не нужно. Удалите этот файл вручную: пока он есть, "
            "следующее обновление в каталоге \"" +
            Context.ProgramLocation + "\" не начнется.";
        errorText = FormatErrorText(errorText, text);
        Window().SetReleaseInPlace(false);
        LogRecordingFailure(text, errorText);
    }
}

// Stages 6 to 11, each failure recorded in errorText; the error that leaves carries it all.
// rollback tells what a rollback could not put back.
void ProtectedStages(const std::string& password, std::string& errorText,
                     RollbackResult& rollback) {
    try {
        XQV_FAULT_POINT("before-6");
        CheckFolderLocks();
        XQV_FAULT_POINT("after-6");
        try {
            XQV_FAULT_POINT("before-7");
            TemporaryStructureAndPayload();
            XQV_FAULT_POINT("after-7");
            XQV_FAULT_POINT("before-8");
            Backup();
            XQV_FAULT_POINT("after-8");
        } catch (const std::exception& e) {
            errorText = FormatErrorText(errorText, e.what());
            try {
                DeleteFolder(Context.TempDir);
            } catch (const std::exception& cleanup) {
                errorText = FormatErrorText(errorText, cleanup.what());
            }
            throw;
        }
        SaveExceptionToLog("Завершено создание резервной копии программы");

        Window().SetUpdateStageFailed(false);
        try {
            XQV_FAULT_POINT("before-9");
            if (Context.ServerPartFound) ServerScriptStage(password);
            XQV_FAULT_POINT("after-9");
            XQV_FAULT_POINT("before-10");
            if (Context.ClientPartFound) ReplaceClientFiles();
            XQV_FAULT_POINT("after-10");
            XQV_FAULT_POINT("before-11");
            RemoveNewDir();
            XQV_FAULT_POINT("after-11");
        } catch (const std::exception& e) {
            errorText = FormatErrorText(errorText, e.what());
            rollback = Rollback(errorText);
            throw;
        }
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        errorText = FormatErrorText(errorText, e.what());
        throw Error(errorText);
    }
    // The new release is in place and nothing is left to undo.
    ClearMarkerOfFinishedRun(errorText);
}

// The database folder could not be put back: the database holds whatever the failed script left.
// Brought online, users would work on it and their work would be lost when it is restored; so it
// stays closed, and the error says how to restore it.
[[noreturn]] void LeaveDatabaseClosed(std::string& errorText) {
    const std::string text =
        "База данных оставлена в однопользовательском режиме (Shutdown): ее папка не "
        "восстановлена из резервной копии, и работать с базой данных нельзя. Резервная копия "
        "находится в папке " +
        Context.BackupDir +
        ". Остановите службу Firebird-сервера, восстановите из копии папку \"DB_Data\", "
        "запустите службу и переведите базу данных в многопользовательский режим (меню "
        "\"Сервис\" -> \"Перевести базу данных в многопользовательский режим (Online)\"), "
        "затем удалите файл \"" +
        UnfinishedMarker(Context.TempDir) + "\".";
    LogRecordingFailure(text, errorText);
    throw Error(FormatErrorText(errorText, text));
}

} // namespace

void UpdateProgram(const std::string& location, const std::string& password,
                   const std::string& projectName) {
    InitVariables(location);
    DetectAndConfirm(location, projectName);
    std::string errorText;
    if (Context.ServerPartFound) {
        CheckServerRegistered();
        CheckReleaseScript();
        DisconnectCheckStage(password);
        ShutdownStage(password);
        ServiceCycleStage(password, errorText);
    }
    errorText.clear();

    // The database goes back online after stages 6 to 11 whatever their outcome, unless its own
    // restore failed; an error of that step replaces the one in flight.
    RollbackResult rollback;
    try {
        ProtectedStages(password, errorText, rollback);
    } catch (...) {
        if (Context.ServerPartFound && !rollback.databaseRestored) LeaveDatabaseClosed(errorText);
        if (Context.ServerPartFound) OnlineStage(password, errorText, false);
        throw;
    }
    if (Context.ServerPartFound) OnlineStage(password, errorText, true);
    // A step after the update that failed without undoing it (the marker's removal).
    if (!errorText.empty()) throw Error(errorText);
}

} // namespace xqv
