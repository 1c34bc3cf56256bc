#include "update_run.h"

#include <optional>
#include "errors.h"
#include "fault_point.h"
#include "location_lock.h"
#include "release_script.h"
#include "run_marker.h"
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

// What the current run's marker says; written before the run changes the installation and
// again whenever that changes.
RunMarker runMarker;

void WriteRunMarker(const RunMarker& marker) {
    if (!WriteMarker(Context.TempDir, marker))
        throw Error("Невозможно создать файл " + MarkerPath(Context.TempDir) + "!");
    runMarker = marker;
}

// From here on the installation is about to change: until it is whole again, the backup is what
// a person restores from.
void MarkUnfinished() {
    RunMarker marker;
    marker.backupDir = Context.BackupDir;
    marker.program = Context.ClientPartFound ? FolderState::Changing : FolderState::Untouched;
    marker.database = Context.ServerPartFound ? FolderState::Changing : FolderState::Untouched;
    try {
        WriteRunMarker(marker);
    } catch (const std::exception&) {
        // Nothing has changed: a marker cut short must not make the next run refuse.
        DeleteFileA(MarkerPath(Context.TempDir).c_str());
        throw;
    }
}

// The marker after the rollback: each folder as the rollback left it. Once nothing is left to
// undo it goes; while something is, it must be there and say so, whatever happened to it.
void UpdateMarkerAfterRollback(bool programRestored, bool databaseRestored,
                               std::string& errorText) {
    RunMarker marker = runMarker;
    if (Context.ClientPartFound)
        marker.program = programRestored ? FolderState::Restored : FolderState::Changing;
    if (Context.ServerPartFound)
        marker.database = databaseRestored ? FolderState::Restored : FolderState::Changing;
    try {
        if (!marker.LeftToUndo() && RemoveMarker(Context.TempDir)) return;
        // A marker that stays says truly what is left; the next run reads it.
        WriteRunMarker(marker);
    } catch (const std::exception& e) {
        errorText = FormatErrorText(errorText, e.what());
    }
}

} // namespace

std::string UnfinishedRunText(const std::string& tempDir, const RunMarker& marker,
                              const std::string& notStarted) {
    const bool program = marker.program == FolderState::Changing;
    const bool database = marker.database == FolderState::Changing;
    std::string restore = program && database ? "папки \"Program\" и \"DB_Data\""
                          : database          ? "папку \"DB_Data\""
                                              : "папку \"Program\"";
    // The database needs the server to let go of it.
    if (database)
        restore += " (файл базы данных - при остановленной службе Firebird-сервера), затем "
                   "запустите службу и переведите базу данных в многопользовательский режим (меню "
                   "\"Сервис\" -> \"Перевести базу данных в многопользовательский режим "
                   "(Online)\")";
    std::string text = "Предыдущее обновление программы в каталоге \"" + Context.ProgramLocation +
                       "\" не было завершено: программа может быть обновлена частично. Резервная "
                       "копия находится в папке " +
                       marker.backupDir + ". Восстановите из нее " + restore + ", удалите файл \"" +
                       MarkerPath(tempDir) + "\" и повторите обновление.";
    // What was put back, or never changed, stays as it is: a restore of a database that is back
    // in service would throw away what users entered since.
    if (program && marker.database == FolderState::Restored)
        text += " Папку \"DB_Data\" восстанавливать не нужно: она уже восстановлена из резервной "
                "копии" +
                (marker.databaseOnlineSince.empty()
                     ? std::string(".")
                     : ", и база данных с " + marker.databaseOnlineSince +
                           " снова в многопользовательском режиме: ее восстановление уничтожило бы "
                           "все, что пользователи внесли с тех пор.");
    if (database && marker.program == FolderState::Restored)
        text += " Папку \"Program\" восстанавливать не нужно: она уже восстановлена из резервной "
                "копии.";
    if (database && !marker.databaseOnlineSince.empty())
        text += " Внимание: база данных переводилась в многопользовательский режим " +
                marker.databaseOnlineSince +
                ". Если с тех пор пользователи работали с ней, восстановление папки \"DB_Data\" "
                "уничтожит все, что они внесли; в этом случае не восстанавливайте ее и обратитесь "
                "к поставщику программы.";
    else if (database)
        text += " Внимание: если после прерванного обновления база данных переводилась в "
                "многопользовательский режим и пользователи работали с ней, восстановление папки "
                "\"DB_Data\" уничтожит все, что они внесли с тех пор; в этом случае не "
                "восстанавливайте ее и обратитесь к поставщику программы.";
    return text + " " + notStarted;
}

// A run that was ended half-way (the process killed, the machine switched off, a rollback that
// could not put everything back) leaves its marker behind. A new run would back up whatever that
// run left and could then restore a half-updated installation; so it is refused before anything
// is touched, and the administrator is told what to restore from where.
void RefuseAfterUnfinishedRun(const std::string& notStarted, bool removeFinished) {
    RunMarker marker;
    const std::string tempDir =
        UnfinishedRunFolder(Context.ProgramLocation, marker, removeFinished);
    if (!tempDir.empty()) throw Error(UnfinishedRunText(tempDir, marker, notStarted));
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
        UpdateMarkerAfterRollback(true, true, errorText);
        return result;
    }
    // The backup is now the only good copy of what was not put back: its marker says which.
    UpdateMarkerAfterRollback(result.programRestored, result.databaseRestored, errorText);
    Window().SetRollbackIncomplete(Context.BackupDir, !result.databaseRestored);
    LogRecordingFailure("Откат изменений не завершен: программа может быть обновлена частично. "
                        "Резервная копия находится в папке " +
                            Context.BackupDir + ".",
                        errorText);
    return result;
}

// The marker goes once the run has nothing left to undo. One that something holds (a virus
// scanner) must neither stop nor mislead the next run: it is rewritten to say that the run
// finished, or a note beside it says so. Only when neither can be written is this an error to
// report, never a rollback: the update is in place.
void ClearMarkerOfFinishedRun(std::string& errorText) {
    const std::string marker = MarkerPath(Context.TempDir);
    XQV_FAULT_HOLD_FILE("hold-marker", marker);
    if (RemoveMarker(Context.TempDir)) return;
    RunMarker finished = runMarker;
    finished.finished = true;
    if (WriteMarker(Context.TempDir, finished) ||
        WriteNewFile(FinishedNotePath(Context.TempDir), MarkerText(finished))) {
        LogRecordingFailure("Файл \"" + marker +
                                "\" удалить не удалось; в нем отмечено, что обновление "
                                "завершено, и следующее обновление удалит его само.",
                            errorText);
        if (!errorText.empty()) Window().SetReleaseInPlace(false);
        return;
    }
    const std::string text =
        "Невозможно удалить файл " + marker +
        "! Обновление выполнено, новая версия установлена; восстанавливать резервную копию не "
        "нужно. Удалите этот файл вручную: пока он есть, следующее обновление в каталоге \"" +
        Context.ProgramLocation + "\" не начнется.";
    errorText = FormatErrorText(errorText, text);
    Window().SetReleaseInPlace(false);
    LogRecordingFailure(text, errorText);
}

// Before anything has changed a failure records itself and the run's temporary folder goes
// (as far as it can: what resists is recorded too).
void RemoveTempDirAfter(const std::exception& failure, std::string& errorText) {
    errorText = FormatErrorText(errorText, failure.what());
    try {
        DeleteFolder(Context.TempDir);
    } catch (const std::exception& cleanup) {
        errorText = FormatErrorText(errorText, cleanup.what());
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
            RemoveTempDirAfter(e, errorText);
            throw;
        }
        XQV_FAULT_POINT("log-8");
        SaveExceptionToLog("Завершено создание резервной копии программы");
        try {
            MarkUnfinished();
        } catch (const std::exception& e) {
            // Nothing has changed yet: the run's folders go, as after a failed backup.
            RemoveTempDirAfter(e, errorText);
            throw;
        }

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
// The rollback put the database back and it is online again: a marker left for the client part
// records it, so that nobody is told to restore the database over what users enter from now on.
void NoteOnlineAfterRollback() {
    if (!runMarker.LeftToUndo() || runMarker.database != FolderState::Restored) return;
    RunMarker marker = runMarker;
    marker.databaseOnlineSince = MarkerTimeNow();
    try {
        WriteRunMarker(marker);
    } catch (const std::exception&) {
        // The marker as it was says the database folder was restored: enough not to restore it.
    }
}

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
        MarkerPath(Context.TempDir) + "\".";
    LogRecordingFailure(text, errorText);
    throw Error(FormatErrorText(errorText, text));
}

} // namespace

void UpdateProgram(const std::string& location, const std::string& password,
                   const std::string& projectName) {
    InitVariables(location);
    // The server part's run stops the service every database of the machine depends on.
    std::optional<ServerLock> server;
    if (Context.ServerPartFound) server.emplace();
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
        if (Context.ServerPartFound) {
            OnlineStage(password, errorText, false);
            NoteOnlineAfterRollback();
        }
        throw;
    }
    if (Context.ServerPartFound) OnlineStage(password, errorText, true);
    // A step after the update that failed without undoing it (the marker's removal).
    if (!errorText.empty()) throw Error(errorText);
}

} // namespace xqv
