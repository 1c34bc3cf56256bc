// The update stage failing after a complete backup, with the release this build carries: the
// rollback restores the installation whatever happens to the log, names the file that stood in
// the way, and tells when it could not put everything back.
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "errors.h"
#include "scripted_window.h"
#include "test_files.h"
#include "update.h"
#include "update_run.h"

namespace {

using testenv::ScriptedWindow;
const std::string kRoot = "C:\\xqvtest\\rollback";
const char* const kRollbackStarted =
    "Обновление завершено с ошибками. Выполняется откат изменений!";
const char* const kRestoring = "Восстановление каталогов программы из резервной копии.";
const char* const kRestored = "Завершено восстановление каталогов программы из резервной копии.";
const char* const kMarker = "Обновление не завершено.txt";

class Rollback : public ::testing::Test {
protected:
    void SetUp() override {
        testfiles::FreshFolder(kRoot);
        window.profile = ScriptedWindow::SampleProfile();
        window.answers = {xqv::DialogAnswer::Yes};
        // A client installation whose help file cannot be replaced: a folder stands in its
        // place. The client exe is replaced first, so the rollback has something to undo.
        location = kRoot + "\\OrveLin";
        testfiles::WriteTree(location + "\\Program\\OrveLin.exe", "старый клиент");
        testfiles::WriteTree(location + "\\Program\\OrveLin.chm\\index.htm", "не файл справки");
        testfiles::WriteTree(location + "\\Program\\Отчеты\\шаблон.frx", "шаблон");
        before = testfiles::Snapshot(location + "\\Program");
    }
    void TearDown() override { testfiles::RemoveTree(kRoot); }

    std::string FailingRun() {
        try {
            xqv::UpdateProgram(location, "", "Orvelin");
        } catch (const xqv::Error& e) {
            return e.Message();
        }
        ADD_FAILURE() << "no error";
        return "";
    }

    std::string ReplaceFailure() const {
        return "Невозможно скопировать файл " + location + "\\Program\\OrveLin.chm!";
    }

    ScriptedWindow window;
    std::string location;
    std::map<std::string, std::string> before;
};

// The message names the file in "Program" that could not be replaced, not the new one.
TEST_F(Rollback, RestoresTheProgramAndNamesTheFileThatStoodInTheWay) {
    const std::string message = FailingRun();
    EXPECT_EQ(message, ReplaceFailure() + "\r\rException!\rMessage: " + ReplaceFailure());
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), before);
    EXPECT_TRUE(window.updateStageFailed);
    EXPECT_EQ(window.incompleteRollbackBackup, "");
    EXPECT_EQ(window.statusCaption,
              "Обновление завершено с ошибками.\rВыполняется откат изменений!");
    EXPECT_EQ(window.logLines.back(), kRestored);
    // The installation is whole again: nothing marks the backup as the only good copy.
    EXPECT_FALSE(testfiles::Exists(xqv::Context.TempDir + "\\" + kMarker));
}

// A log that cannot be written must not stop the rollback; its failures are recorded.
TEST_F(Rollback, RunsWhenTheLogCannotBeWritten) {
    window.failingLogLines = {kRollbackStarted, kRestoring, kRestored};
    const std::string message = FailingRun();
    const std::string full = "\r\rException!\rMessage: Disk full";
    EXPECT_EQ(message, ReplaceFailure() + full + full + full +
                           "\r\rException!\rMessage: " + ReplaceFailure());
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), before);
    EXPECT_EQ(window.incompleteRollbackBackup, "");
}

// A client file held open (readable, so the backup has it) cannot be deleted or overwritten by
// the restore: the outcome must not claim the rollback complete.
TEST_F(Rollback, ThatCannotFinishSaysWhereTheBackupIs) {
    const std::string held = location + "\\Program\\Отчеты\\шаблон.frx";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string message = FailingRun();
    CloseHandle(file);
    EXPECT_EQ(message.rfind(ReplaceFailure() + "\r\rException!\rMessage: Невозможно удалить файл " +
                                held + "!",
                            0),
              0u)
        << message;
    EXPECT_EQ(window.incompleteRollbackBackup, xqv::Context.BackupDir);
    EXPECT_EQ(window.logLines.back(),
              "Откат изменений не завершен: программа может быть обновлена частично. Резервная "
              "копия находится в папке " +
                  xqv::Context.BackupDir + ".");
    // Everything else is back, and the backup is whole.
    EXPECT_EQ(testfiles::ReadBytes(location + "\\Program\\OrveLin.exe"), "старый клиент");
    EXPECT_EQ(testfiles::Snapshot(xqv::Context.BackupProgramDir), before);
}

// A backup that fails, followed by a temporary folder that cannot be removed: the error text
// holds the first error, then the removal's, then the first again as the run's own.
TEST_F(Rollback, BackupFailureWhoseCleanupFailsReportsTheRemovalToo) {
    const std::string unreadable = location + "\\Program\\Отчеты\\шаблон.frx";
    HANDLE heldOld =
        CreateFileA(unreadable.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldOld, INVALID_HANDLE_VALUE);
    // Once the payload is unpacked, one of its files is held open so it cannot be deleted.
    HANDLE heldNew = INVALID_HANDLE_VALUE;
    std::string undeletable;
    window.onLog = [&](const std::string& text) {
        if (text != "Создание резервной копии программы") return;
        undeletable = xqv::Context.NewDir + "\\OrveLin.exe";
        heldNew =
            CreateFileA(undeletable.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const std::string message = FailingRun();
    CloseHandle(heldOld);
    ASSERT_NE(heldNew, INVALID_HANDLE_VALUE);
    CloseHandle(heldNew);
    const std::string first = "Невозможно скопировать файл " + unreadable + "!";
    EXPECT_EQ(message, first + "\r\rException!\rMessage: Невозможно удалить файл " + undeletable +
                           "!" + "\r\rException!\rMessage: " + first);
    EXPECT_FALSE(window.updateStageFailed);
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), before);
}

// The same installation with a real help file: the update itself goes through.
class FinishedUpdate : public Rollback {
protected:
    void SetUp() override {
        Rollback::SetUp();
        testfiles::RemoveTree(location + "\\Program\\OrveLin.chm");
        testfiles::WriteTree(location + "\\Program\\OrveLin.chm", "старая справка");
        before = testfiles::Snapshot(location + "\\Program");
    }
    void TearDown() override {
        for (HANDLE held : handles)
            CloseHandle(held);
        Rollback::TearDown();
    }
    // Opens path when the run logs text; the handle stays open until the test ends.
    void HoldAt(const std::string& text, const std::function<std::string()>& path, DWORD sharing,
                DWORD flags = 0) {
        window.onLog = [=](const std::string& logged) {
            if (logged.rfind(text, 0) != 0) return;
            HANDLE held = CreateFileA(path().c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
            EXPECT_NE(held, INVALID_HANDLE_VALUE) << path();
            handles.push_back(held);
        };
    }
    bool Logged(const std::string& start) const {
        for (const std::string& line : window.logLines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
    std::string Marker() const { return xqv::Context.TempDir + "\\" + kMarker; }
    std::vector<HANDLE> handles;
};

// Stage 11 cannot write its log line and a file of the program is held, so the restore cannot
// finish: the backup is the only good copy, and its marker must still be there.
TEST_F(FinishedUpdate, LogFailureInStage11WithARestoreThatCannotFinishKeepsTheMarker) {
    HoldAt(
        "Завершено создание резервной копии программы",
        [&] { return location + "\\Program\\Отчеты\\шаблон.frx"; }, FILE_SHARE_READ);
    auto hold = window.onLog;
    window.onLog = [&](const std::string& text) {
        hold(text);
        if (text.rfind("Временная папка \"", 0) == 0) throw xqv::InOutError("Disk full");
    };
    const std::string message = FailingRun();
    EXPECT_EQ(message.rfind("Disk full", 0), 0u) << message;
    EXPECT_TRUE(testfiles::Exists(Marker()));
    EXPECT_EQ(window.incompleteRollbackBackup, xqv::Context.BackupDir);
    EXPECT_FALSE(window.releaseInPlace);
    EXPECT_EQ(testfiles::Snapshot(xqv::Context.BackupProgramDir), before);
}

// The update went through and only its marker cannot be removed (something holds it, as a virus
// scanner may): a note beside it says that the run finished, the run succeeds, and the next run
// removes both and goes on to its question.
TEST_F(FinishedUpdate, MarkerThatCannotBeRemovedIsMarkedFinishedAndTheNextRunGoesOn) {
    HoldAt(
        "Временная папка \"", [&] { return Marker(); }, FILE_SHARE_READ);
    xqv::UpdateProgram(location, "", "Orvelin");
    EXPECT_TRUE(Logged("Файл \"" + Marker() +
                       "\" удалить не удалось; в нем отмечено, что "
                       "обновление завершено"));
    EXPECT_FALSE(window.releaseInPlace);
    EXPECT_FALSE(Logged("Обновление завершено с ошибками"));
    const std::string tempDir = xqv::Context.TempDir;
    for (HANDLE held : handles)
        CloseHandle(held);
    handles.clear();

    window.answers = {xqv::DialogAnswer::No};
    Sleep(1100); // a new run in another second gets a temporary folder of its own
    EXPECT_THROW(xqv::UpdateProgram(location, "", "Orvelin"), xqv::SilentAbort);
    EXPECT_TRUE(
        Logged("Удален файл-отметка завершенного обновления \"" + tempDir + "\\" + kMarker + "\""));
    EXPECT_FALSE(testfiles::Exists(tempDir + "\\" + kMarker));
    EXPECT_TRUE(testfiles::Exists(tempDir + "\\Old\\Program\\OrveLin.exe"));
}

// Neither can the marker be removed nor a note be written beside it: no rollback, an error that
// says the release is in place and what to do with the file.
TEST_F(FinishedUpdate, MarkerThatCannotBeRemovedNorMarkedFinishedIsReportedNotRolledBack) {
    HoldAt(
        "Временная папка \"",
        [&] {
            // The note's name taken by a folder.
            testfiles::MakeFolders(xqv::Context.TempDir + "\\Обновление завершено.txt");
            return Marker();
        },
        FILE_SHARE_READ);
    const std::string message = FailingRun();
    EXPECT_EQ(message.rfind("Невозможно удалить файл " + Marker() + "!", 0), 0u) << message;
    EXPECT_NE(message.find("новая версия установлена; восстанавливать резервную копию не нужно"),
              std::string::npos)
        << message;
    EXPECT_FALSE(Logged("Обновление завершено с ошибками"));
    EXPECT_TRUE(window.releaseInPlace);
    EXPECT_FALSE(window.databaseLeftClosed);
    EXPECT_EQ(window.incompleteRollbackBackup, "");
    EXPECT_NE(testfiles::ReadBytes(location + "\\Program\\OrveLin.exe"), before.at("OrveLin.exe"));
    EXPECT_EQ(testfiles::Snapshot(xqv::Context.BackupProgramDir), before);
}

// The temporary folder of the new files stays when something holds it open: the log says so
// instead of calling it removed, and the update stands.
TEST_F(FinishedUpdate, TemporaryFolderThatStaysIsNotCalledRemoved) {
    HoldAt(
        "Завершено создание резервной копии программы", [&] { return xqv::Context.NewDir; },
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
    xqv::UpdateProgram(location, "", "Orvelin");
    ASSERT_TRUE(testfiles::Exists(xqv::Context.NewDir));
    EXPECT_FALSE(Logged("Временная папка \""));
    EXPECT_TRUE(Logged("Не удалось удалить временную папку: " + xqv::Context.NewDir + "."));
    EXPECT_FALSE(testfiles::Exists(Marker()));
}

// While an installation may be half-updated (a rollback that could not finish, or a run that was
// ended half-way and left its marker), a new run is refused before it asks anything: its backup
// would be of the half-updated installation, and its rollback would restore that.
TEST_F(Rollback, HalfUpdatedInstallationRefusesTheNextRunAndKeepsTheBackup) {
    const std::string held = location + "\\Program\\Отчеты\\шаблон.frx";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FailingRun();
    CloseHandle(file);
    const std::string tempDir = xqv::Context.TempDir;
    const std::string marker = tempDir + "\\" + kMarker;
    ASSERT_TRUE(testfiles::Exists(marker));
    const auto backup = testfiles::Snapshot(tempDir);
    const auto program = testfiles::Snapshot(location + "\\Program");

    window.dialogs.clear();
    window.answers = {xqv::DialogAnswer::Yes};
    Sleep(1100); // a new run in another second gets a temporary folder of its own
    EXPECT_EQ(FailingRun(),
              "Предыдущее обновление программы в каталоге \"" + location +
                  "\" не было завершено: программа может быть обновлена частично. Резервная "
                  "копия находится в папке " +
                  tempDir + "\\Old. Восстановите из нее папку \"Program\", удалите файл \"" +
                  marker + "\" и повторите обновление. Обновление не начато, ничего не изменено.");
    EXPECT_TRUE(window.dialogs.empty());
    EXPECT_EQ(testfiles::ListNames(kRoot + "\\OrveLin").size(), 2u) << "Program and one Tmp$";
    EXPECT_EQ(testfiles::Snapshot(tempDir), backup);
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), program);

    // Once the administrator has restored by hand and removed the marker, runs go on.
    ASSERT_TRUE(DeleteFileA(marker.c_str()));
    testfiles::RemoveTree(location + "\\Program\\OrveLin.chm");
    xqv::UpdateProgram(location, "", "Orvelin");
    EXPECT_FALSE(testfiles::Exists(xqv::Context.TempDir + "\\" + kMarker));
    EXPECT_TRUE(testfiles::Exists(tempDir + "\\Old\\Program\\OrveLin.exe"));
}

} // namespace
