// The update run against real folders under Wine, with a scripted window: detection and
// confirmation, the accumulated error text and the cleanup of the temporary folders. This test
// program carries no payload, so its runs stop in the payload step; the runs that get past the
// backup are in rollback_test.cpp, whose program carries the release.
#include <windows.h>
#include <gtest/gtest.h>
#include "errors.h"
#include "location_lock.h"
#include "run_marker.h"
#include "scripted_window.h"
#include "test_env.h"
#include "test_files.h"
#include "update.h"
#include "update_run.h"

namespace {

using testenv::ScriptedWindow;
const std::string kRoot = "C:\\xqvtest\\run";

TEST(FormatErrorText, AccumulatesWithExceptionBlocks) {
    EXPECT_EQ(xqv::FormatErrorText("", "A"), "A");
    std::string text = xqv::FormatErrorText(xqv::FormatErrorText("A", "B"), "C");
    EXPECT_EQ(text, "A\r\rException!\rMessage: B\r\rException!\rMessage: C");
}

class UpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        testfiles::RemoveTree(kRoot);
        testfiles::MakeFolders(kRoot);
        window.profile = ScriptedWindow::SampleProfile();
    }
    void TearDown() override { testfiles::RemoveTree(kRoot); }

    std::string MakeClientInstallation(const std::string& name) {
        const std::string location = kRoot + "\\" + name;
        testfiles::WriteTree(location + "\\Program\\OrveLin.exe", "старый клиент");
        testfiles::WriteTree(location + "\\Program\\OrveLin.chm", "старая справка");
        testfiles::WriteTree(location + "\\Program\\data\\settings.ini", "[x]");
        return location;
    }

    // Runs the update, expecting an error; returns its message.
    std::string FailingRun(const std::string& location) {
        try {
            xqv::UpdateProgram(location, "пароль", "Orvelin");
        } catch (const xqv::SilentAbort&) {
            ADD_FAILURE() << "silent abort";
        } catch (const xqv::Error& e) {
            return e.Message();
        }
        ADD_FAILURE() << "no error";
        return "";
    }

    ScriptedWindow window;
};

TEST_F(UpdateRun, NeitherPartQuotesLocationAsTyped) {
    testfiles::MakeFolders(kRoot + "\\Empty\\Program");
    const std::string typed = kRoot + "\\Empty\\";
    EXPECT_EQ(FailingRun(typed), "В каталоге \"" + typed +
                                     "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей "
                                     "программы \"Orvelin\"");
    EXPECT_TRUE(window.dialogs.empty());
}

TEST_F(UpdateRun, NoAtTheQuestionIsSilentAndChangesNothing) {
    const std::string location = MakeClientInstallation("Client");
    const auto before = testfiles::Snapshot(location);
    window.answers = {xqv::DialogAnswer::No};
    EXPECT_THROW(xqv::UpdateProgram(location, "", "Orvelin"), xqv::SilentAbort);
    ASSERT_EQ(window.dialogs.size(), 1u);
    const auto& question = window.dialogs[0];
    EXPECT_EQ(question.text, "В указанном каталоге: \"" + location +
                                 "\" - обнаружены КЛИЕНТСКАЯ часть программы \"Orvelin\"\r"
                                 "Продолжить обновление?");
    EXPECT_EQ(question.kind, xqv::MessageKind::Information);
    EXPECT_EQ(question.buttons, xqv::DialogButtons::YesNo);
    EXPECT_EQ(question.focusButton, xqv::DialogAnswer::No);
    EXPECT_EQ(testfiles::Snapshot(location), before);
    ASSERT_FALSE(window.logLines.empty());
    EXPECT_EQ(window.logLines.back(), "Завершена инициализация переменных");
}

TEST_F(UpdateRun, LockCheckFailureIsTheWholeErrorText) {
    const std::string location = MakeClientInstallation("Locked");
    testfiles::MakeFolders(location + "_"); // the sibling name the lock check renames to
    const auto before = testfiles::Snapshot(location);
    window.answers = {xqv::DialogAnswer::Yes};
    const std::string message = FailingRun(location);
    EXPECT_EQ(message.find("Exception!"), std::string::npos) << message;
    EXPECT_NE(message.find("Невозможно получить полный доступ к папке "), std::string::npos)
        << message;
    EXPECT_EQ(testfiles::Snapshot(location), before);
    testfiles::RemoveTree(location + "_");
}

TEST_F(UpdateRun, PayloadFailureRemovesTempDirAndRepeatsTheMessage) {
    // This program has no payload resource: stage 7 fails after creating the folders.
    const std::string location = MakeClientInstallation("NoPayload");
    const auto before = testfiles::Snapshot(location);
    window.answers = {xqv::DialogAnswer::Yes};
    const std::string message = FailingRun(location);
    const std::string missing = "Ошибка работы с ресурсом \"files\"!\rResource files not found";
    EXPECT_EQ(message, missing + "\r\rException!\rMessage: " + missing);
    EXPECT_FALSE(testfiles::Exists(xqv::Context.TempDir));
    EXPECT_EQ(testfiles::Snapshot(location), before);
    EXPECT_FALSE(window.updateStageFailed);
}

// What the next run is told, from what an unfinished run's marker says: what to restore from the
// backup, what not to, and a warning wherever the database may have been back in service.
TEST_F(UpdateRun, TheRefusalNamesWhatIsLeftToUndoAndWarnsAboutADatabaseInService) {
    using xqv::FolderState;
    const std::string location = MakeClientInstallation("Marked");
    const std::string tempDir = location + "\\Tmp$131226100000";
    testfiles::MakeFolders(tempDir + "\\Old\\Program");
    testfiles::MakeFolders(tempDir + "\\Old\\DB_Data");
    xqv::InitVariables(location);
    struct Case {
        FolderState program, database;
        std::string online;
        std::vector<std::string> said, notSaid;
    };
    const std::string both = "Восстановите из нее папки \"Program\" и \"DB_Data\" (файл базы "
                             "данных - при остановленной службе Firebird-сервера)";
    const std::string maybeInService = "Внимание: если после прерванного обновления база данных "
                                       "переводилась в многопользовательский режим";
    const Case cases[] = {
        {FolderState::Changing,
         FolderState::Changing,
         "",
         {both, maybeInService},
         {"восстанавливать не нужно", "переводилась в многопользовательский режим 1"}},
        {FolderState::Changing,
         FolderState::Restored,
         "13.12.2026 10:05:00",
         {"Восстановите из нее папку \"Program\", удалите файл",
          "Папку \"DB_Data\" восстанавливать не нужно: она уже восстановлена из резервной копии, "
          "и база данных с 13.12.2026 10:05:00 снова в многопользовательском режиме: ее "
          "восстановление уничтожило бы все, что пользователи внесли с тех пор."},
         {"Внимание", "DB_Data\" (файл"}},
        {FolderState::Restored,
         FolderState::Changing,
         "13.12.2026 10:05:00",
         {"Восстановите из нее папку \"DB_Data\" (файл базы данных",
          "Папку \"Program\" восстанавливать не нужно",
          "Внимание: база данных переводилась в многопользовательский режим 13.12.2026 10:05:00. "
          "Если с тех пор пользователи работали с ней, восстановление папки \"DB_Data\" "
          "уничтожит все, что они внесли"},
         {maybeInService}},
    };
    for (const Case& c : cases) {
        xqv::RunMarker marker;
        marker.backupDir = tempDir + "\\Old";
        marker.program = c.program;
        marker.database = c.database;
        marker.databaseOnlineSince = c.online;
        ASSERT_TRUE(xqv::WriteMarker(tempDir, marker));
        xqv::RunMarker read;
        ASSERT_TRUE(xqv::ReadMarker(tempDir, read));
        EXPECT_EQ(read.program, c.program);
        EXPECT_EQ(read.database, c.database);
        EXPECT_EQ(read.databaseOnlineSince, c.online);
        EXPECT_EQ(read.backupDir, marker.backupDir);
        std::string refusal;
        try {
            xqv::RefuseAfterUnfinishedRun();
        } catch (const xqv::Error& e) {
            refusal = e.Message();
        }
        EXPECT_EQ(refusal.rfind("Предыдущее обновление программы в каталоге \"" + location +
                                    "\" не было завершено",
                                0),
                  0u)
            << refusal;
        EXPECT_EQ(refusal.substr(refusal.size() - 41), "Обновление не начато, ничего не изменено.");
        for (const std::string& piece : c.said)
            EXPECT_NE(refusal.find(piece), std::string::npos) << piece << "\n" << refusal;
        for (const std::string& piece : c.notSaid)
            EXPECT_EQ(refusal.find(piece), std::string::npos) << piece << "\n" << refusal;
    }

    // A marker an earlier version wrote (one line): whatever it backed up counts as changing.
    testfiles::WriteTree(xqv::MarkerPath(tempDir), "Обновление программы, начатое в этой папке, "
                                                   "не завершено.\r\n");
    xqv::RunMarker old;
    ASSERT_TRUE(xqv::ReadMarker(tempDir, old));
    EXPECT_TRUE(old.LeftToUndo());
    EXPECT_EQ(old.program, FolderState::Changing);
    EXPECT_EQ(old.database, FolderState::Changing);

    // A run that finished but could not remove its marker left a note beside it: nothing is left
    // to undo, and the next look removes both.
    testfiles::WriteTree(xqv::FinishedNotePath(tempDir), "завершено");
    EXPECT_NO_THROW(xqv::RefuseAfterUnfinishedRun());
    EXPECT_FALSE(testfiles::Exists(xqv::MarkerPath(tempDir)));
    EXPECT_FALSE(testfiles::Exists(xqv::FinishedNotePath(tempDir)));
    EXPECT_EQ(window.logLines.back(), "Удален файл-отметка завершенного обновления \"" +
                                          xqv::MarkerPath(tempDir) +
                                          "\": восстанавливать ничего не нужно.");
}

// One operation per installation and one on the machine's server: a lock this process holds is
// refused a second time (a command started inside another while it processes messages), and an
// installation is one lock however its folder is reached, a substituted drive included.
TEST_F(UpdateRun, LocksAreRefusedToASecondTakerWhateverWayTheFolderIsReached) {
    const std::string location = MakeClientInstallation("Locked twice");
    {
        xqv::LocationLock first(location);
        EXPECT_THROW(xqv::LocationLock again(location), xqv::Error);
        EXPECT_THROW(xqv::LocationLock lower(kRoot + "\\locked TWICE\\"), xqv::Error);
        xqv::LocationLock other(MakeClientInstallation("Other"));
        // A drive letter for the tests' folder, as subst makes one: a link among the prefix's
        // drives.
        const std::string drive = testenv::Value("XQV_WINEPREFIX") + "/dosdevices/t:";
        ASSERT_EQ(testfiles::RunUnix("ln -sfn '" + testfiles::UnixPath(kRoot) + "' '" + drive + "'"),
                  0);
        const bool reached = testfiles::Exists("T:\\Locked twice\\Program\\OrveLin.exe");
        EXPECT_TRUE(reached);
        if (reached) {
            EXPECT_THROW(xqv::LocationLock substituted("T:\\Locked twice"), xqv::Error);
        }
        testfiles::RunUnix("rm -f '" + drive + "'");
        xqv::ServerLock server;
        EXPECT_THROW(xqv::ServerLock second, xqv::Error);
    }
    // Let go, each is there to take again.
    xqv::LocationLock again(location);
    xqv::ServerLock server;
}

} // namespace
