// The main window created inside the test program: menus of both looks, the profile fields the
// engine reads, and the log entries of SaveExceptionToLog in the view and the file.
#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include "control_ids.h"
#include "errors.h"
#include "gui_driver.h"
#include "main_window.h"
#include "run_log.h"
#include "script_runner.h"
#include "test_files.h"

namespace {

namespace ids = xqv::ids;

struct Window {
    xqv::TfrmMain frm;
    explicit Window(xqv::Project preset) {
        // The window of an earlier test posted its quit message when it went.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        frm.Create(GetModuleHandleA(nullptr));
        frm.ApplyPresetProfile(preset);
        frm.Show(SW_SHOWNORMAL);
        frm.ProcessMessages();
    }
};

TEST(MainWindowInProcess, PresetProfileGivesStandardLookWithServiceMenuOnly) {
    Window w(xqv::Project::OrveLin);
    EXPECT_EQ(gui::MenuCaptions(w.frm.Handle()), std::vector<std::string>{"Сервис"});
    EXPECT_EQ(gui::Text(w.frm.Handle()), "main_window_test");
    EXPECT_EQ(xqv::Application.Title, "main_window_test");
    const xqv::ProjectProfile& p = w.frm.Profile();
    EXPECT_EQ(p.ProjectName, "Orvelin");
    EXPECT_EQ(p.ClientLibraryName, "fbclient.dll");
    EXPECT_EQ(p.DatabaseFileName, "OrveLin.fdb");
    EXPECT_EQ(p.ClientExeName, "OrveLin.exe");
    EXPECT_EQ(p.DbConnectPrefix, "localhost/3051:");
    EXPECT_EQ(p.FreeSpaceFactor, 2);
}

TEST(MainWindowInProcess, OtherPresetKeepsAllMenusAndProjectCommandsSwitchProfiles) {
    Window w(xqv::Project::Vizevudav);
    HWND hwnd = w.frm.Handle();
    EXPECT_EQ(gui::MenuCaptions(hwnd), (std::vector<std::string>{"Проект", "Сервис", "Справка"}));
    HMENU project = GetSubMenu(GetMenu(hwnd), 0);
    EXPECT_EQ(GetMenuItemCount(project), 1) << "only the preset project stays visible";
    EXPECT_TRUE(GetMenuState(project, ids::mmProject_Vizevudav, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(project, ids::mmProject_Vizevudav, MF_BYCOMMAND) & MF_GRAYED);

    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(ids::mmProject_VornaMini, 0), 0);
    const xqv::ProjectProfile& p = w.frm.Profile();
    EXPECT_EQ(p.ProjectName, "VORNA_MINI");
    EXPECT_EQ(p.DatabaseFileName, "Vorna_Mini.fdb");
    EXPECT_EQ(p.ClientExeName, "Vorna_Mini.exe");
    EXPECT_EQ(p.FreeSpaceFactor, 2);
    EXPECT_EQ(p.ClientLibraryName, "fbclient.dll");
    EXPECT_EQ(p.DbConnectPrefix, "localhost/3051:");
    EXPECT_EQ(gui::Text(gui::FindControl(hwnd, ids::eProgramLocation)), "C:\\XQV\\Vorna_Mini");
    EXPECT_EQ(gui::Text(hwnd), "Updater ПО ЛЕМВ ГК \"Вельмора\": обновление проекта Vorna_Mini");
}

// Both looks have the same service menu: the readiness check as its fifth command, the trial
// update on a copy as its sixth.
TEST(MainWindowInProcess, ServiceMenuEndsWithTheReadinessCheckAndTheTrialInBothLooks) {
    for (xqv::Project preset : {xqv::Project::OrveLin, xqv::Project::Vizevudav}) {
        Window w(preset);
        HMENU bar = GetMenu(w.frm.Handle());
        const std::vector<std::string> captions = gui::MenuCaptions(w.frm.Handle());
        const auto at = std::find(captions.begin(), captions.end(), "Сервис");
        ASSERT_NE(at, captions.end());
        HMENU service = GetSubMenu(bar, static_cast<int>(at - captions.begin()));
        ASSERT_EQ(GetMenuItemCount(service), 6);
        EXPECT_EQ(GetMenuItemID(service, 4), UINT(ids::mmOperations_CheckReadiness));
        char text[128] = {};
        GetMenuStringA(service, 4, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "Проверить готовность к обновлению");
        EXPECT_EQ(GetMenuItemID(service, 5), UINT(ids::mmOperations_TrialUpdate));
        GetMenuStringA(service, 5, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "Пробное обновление на копии базы данных (прогноз простоя)");
    }
}

TEST(MainWindowInProcess, EntriesGoToViewWithoutLeadingCrAndToFileWithIt) {
    Window w(xqv::Project::OrveLin);
    w.frm.SaveExceptionToLog("первая");
    w.frm.SaveExceptionToLog("вторая\rстрока");
    const std::string view = gui::Text(gui::FindControl(w.frm.Handle(), ids::mLog));
    const std::string file = testfiles::ReadBytes(w.frm.LogFile());
    // The view: entry 1, line break, entry 2; the file: CR entry CR LF, twice.
    const size_t split = view.find("\r\n");
    ASSERT_NE(split, std::string::npos);
    const std::string first = view.substr(0, split), second = view.substr(split + 2);
    EXPECT_NE(first.find(": первая"), std::string::npos);
    EXPECT_NE(second.find(": вторая\rстрока"), std::string::npos);
    EXPECT_EQ(file, "\r" + first + "\r\n\r" + second + "\r\n");
}

// The lines of a long script: the view keeps the newest within its bound, moves the oldest to the
// file beside the log and says so at its top, keeps the failure block that was among the oldest,
// and loses no line: the file and the view together hold every line once, in order, whole, an
// empty first line included, however the moved batches fall.
TEST(MainWindowInProcess, LongRunsViewKeepsTheNewestAndMovesTheOldestBesideTheLog) {
    Window w(xqv::Project::OrveLin);
    const int total = 40000;
    const auto line = [](int i) {
        return "INSERT INTO GOODS (ID, NAME, NOTE) VALUES (" + std::to_string(i) + ", 'Товар " +
               std::to_string(i) + "', 'строка заполнения лога; версия 7');";
    };
    const std::vector<std::string> block = {xqv::kStatementHeader, "UPDATE X SET A = 1;",
                                            "-------   ERROR   --------", "lock conflict"};
    std::vector<std::string> added = {""};
    w.frm.AddLogViewLine("");
    for (int i = 0; i < total; ++i) {
        if (i == 10)
            for (const std::string& text : block)
                w.frm.AddLogViewLine(text);
        w.frm.AddLogViewLine(line(i));
        added.push_back(line(i));
    }
    const std::string view = gui::Text(gui::FindControl(w.frm.Handle(), ids::mLog));
    const std::string overflow = xqv::OverflowFileName(w.frm.LogFile());
    const std::string moved = testfiles::ReadBytes(overflow);
    EXPECT_LE(view.size(), xqv::LogView::kLimit + 4096);
    EXPECT_EQ(view.rfind("... ", 0), 0u);
    EXPECT_NE(view.find("более ранних строк лога убраны из окна, чтобы оно не замедляло "
                        "обновление; они сохранены в файле " +
                        overflow),
              std::string::npos);
    std::string joined;
    for (const std::string& text : block)
        joined += "\r\n" + text;
    EXPECT_NE(view.find(joined), std::string::npos) << "failure block";
    ASSERT_GE(moved.size(), 2u);
    EXPECT_EQ(moved.substr(moved.size() - 2), "\r\n");
    // Every line of the file, then every line of the view after its note, but the block.
    std::vector<std::string> seen;
    const auto collect = [&](const std::string& text, size_t from) {
        for (size_t start = from; start <= text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string one = text.substr(start, end - start);
            if (std::find(block.begin(), block.end(), one) == block.end()) seen.push_back(one);
            start = end + 2;
        }
    };
    collect(moved.substr(0, moved.size() - 2), 0);
    collect(view, view.find("\r\n") + 2);
    size_t same = 0;
    while (same < seen.size() && same < added.size() && seen[same] == added[same])
        ++same;
    EXPECT_EQ(seen.size(), added.size());
    EXPECT_EQ(same, added.size()) << "first line that differs: "
                                  << (same < seen.size() ? seen[same] : "(none)");
}

TEST(MainWindowInProcess, LogFileLostKeepsTheViewAndRaisesInOutError) {
    Window w(xqv::Project::OrveLin);
    ASSERT_TRUE(DeleteFileA(w.frm.LogFile().c_str()));
    EXPECT_THROW(w.frm.SaveExceptionToLog("после удаления"), xqv::InOutError);
    EXPECT_NE(gui::Text(gui::FindControl(w.frm.Handle(), ids::mLog)).find(": после удаления"),
              std::string::npos);
}

// While the question of a run is open (the run is in progress), closing the window, menu
// commands, the end of the Windows session and the machine's sleep are refused with a log line;
// Esc then ends the run as declined.
HWND busyWindow = nullptr;
LRESULT endSessionAnswer = -1, suspendAnswer = -1;
void CALLBACK WhileTheQuestionIsOpen(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND question = FindWindowA("XqvMessageDialog", "Information");
    if (!question) return;
    KillTimer(nullptr, timer);
    endSessionAnswer = SendMessageA(busyWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    suspendAnswer = SendMessageA(busyWindow, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
    SendMessageA(busyWindow, WM_CLOSE, 0, 0);
    SendMessageA(busyWindow, WM_COMMAND, MAKEWPARAM(ids::mmProject_Vorna, 0), 0);
    SendMessageA(busyWindow, WM_COMMAND, MAKEWPARAM(ids::mmOperations_CheckReadiness, 0), 0);
    SendMessageA(busyWindow, WM_COMMAND, MAKEWPARAM(ids::mmOperations_TrialUpdate, 0), 0);
    PostMessageA(question, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST(MainWindowInProcess, CommandsAndClosingAreRefusedWhileARunIsInProgress) {
    const std::string location = "C:\\xqvtest\\ui\\busy";
    CreateDirectoryA("C:\\xqvtest", nullptr);
    CreateDirectoryA("C:\\xqvtest\\ui", nullptr);
    CreateDirectoryA(location.c_str(), nullptr);
    CreateDirectoryA((location + "\\Program").c_str(), nullptr);
    const std::string exe = location + "\\Program\\OrveLin.exe";
    std::ofstream(exe, std::ios::binary) << "клиент";

    Window w(xqv::Project::OrveLin);
    busyWindow = w.frm.Handle();
    SendMessageA(gui::FindControl(busyWindow, ids::eProgramLocation), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(location.c_str()));
    SetTimer(nullptr, 0, 200, WhileTheQuestionIsOpen);
    SendMessageA(busyWindow, WM_COMMAND, MAKEWPARAM(ids::OKBtn, BN_CLICKED), 0);

    EXPECT_TRUE(IsWindow(busyWindow));
    const std::string view = gui::Text(gui::FindControl(busyWindow, ids::mLog));
    EXPECT_NE(view.find("Программа не закрыта"), std::string::npos) << view;
    EXPECT_NE(view.find("Команда меню не выполнена"), std::string::npos) << view;
    EXPECT_EQ(endSessionAnswer, FALSE);
    EXPECT_NE(view.find("Завершение сеанса Windows отклонено"), std::string::npos) << view;
    EXPECT_EQ(suspendAnswer, BROADCAST_QUERY_DENY);
    EXPECT_NE(view.find("Переход компьютера в спящий режим отклонен"), std::string::npos) << view;
    // Once the run is over the session may end.
    EXPECT_EQ(SendMessageA(busyWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(view.find("Проверка готовности"), std::string::npos) << view;
    EXPECT_EQ(view.find("Пробное обновление"), std::string::npos) << view;
    EXPECT_EQ(w.frm.Profile().ProjectName, "Orvelin");
    EXPECT_EQ(gui::Text(gui::FindControl(busyWindow, ids::mCaptions)), "Обновление прервано!");
    EXPECT_TRUE(IsWindowEnabled(gui::FindControl(busyWindow, ids::OKBtn)));
    DeleteFileA(exe.c_str());
    RemoveDirectoryA((location + "\\Program").c_str());
    RemoveDirectoryA(location.c_str());
}

} // namespace
