// The trial update through the real updater under Wine, against the test service and the test
// server: the release script on a copy of the live database while a user stays attached and
// writes, a release failing on the copy, too little room, a trial killed half-way, and the
// forecast held against the real run that follows it.
#include <windows.h>
#include <gtest/gtest.h>
#include <ibase.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "db_services.h"
#include "fb_service_fixture.h"
#include "release_script_generator.h"
#include "script_db.h"
#include "server_support.h"
#include "service_control.h"
#include "updater_window.h"

namespace {

using namespace e2e;
const std::string kRoot = "C:\\xqvtest\\trial";
const std::string kSmallDrive = "S:\\";

// clang-format off
const char* const kPassed = "Пробное обновление на копии базы данных прошло: скрипт обновления выполнен без ошибок.\r\rВремя выполнения скрипта на копии: ";
const char* const kFailed = "Пробное обновление на копии базы данных НЕ прошло: скрипт обновления остановился с ошибкой.\r\r";
const char* const kLiveOnline = "Рабочая база данных в начале и в конце пробного обновления работала в многопользовательском режиме (Online): пользователи могли работать все это время.";
const char* const kCopyOnly = "Пробное обновление работало только с копией базы данных в своей папке: копия восстановлена без теневых копий, и перед выполнением скрипта проверено, что ни скрипт обновления, ни код самой базы данных не обращаются к другим базам данных и не создают файлов вне копии";
const char* const kCopyOnlyNotRun = "Пробное обновление работало только с копией базы данных в своей папке; скрипт обновления на ней не выполнялся.";
const char* const kInterrupted = "Пробное обновление работает только с копией базы данных в своей папке: рабочая база данных им не изменялась.";
const char* const kNoServerPart = "Программа обновления, исходя из заданного пути к обновляемой программе, обнаружила, что на данном компьютере отсутствует СЕРВЕРНАЯ часть обновляемой программы, поэтому выполнение данной функции невозможно!";
const char* const kSuccess = "Обновление прошло успешно.\r\nЗавершите работу с программой.";
// clang-format on

// The folders of trials inside an installation.
std::vector<std::string> TrialFolders(const std::string& location) {
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((location + "\\Trial$*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return folders;
    do
        folders.push_back(location + "\\" + found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return folders;
}

// "M мин SS с" in the text after marker, in seconds; -1 when there is none.
double MinutesAndSecondsAfter(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    // Read by hand: the runtime's scanf reads a Windows-1251 format's letters as multibyte text.
    const char* start = text.c_str() + at + marker.size();
    char* end = nullptr;
    const long minutes = std::strtol(start, &end, 10);
    const std::string unit = " мин ";
    if (end == start || text.compare(end - text.c_str(), unit.size(), unit) != 0) return -1;
    start = end + unit.size();
    const long seconds = std::strtol(start, &end, 10);
    if (end == start) return -1;
    return minutes * 60.0 + seconds;
}

// The time of day of the log line that holds text (its last one when last), in seconds.
double LineTime(const std::string& view, const std::string& text, bool last = false) {
    const size_t at = last ? view.rfind(text) : view.find(text);
    if (at == std::string::npos) return -1;
    const size_t lineStart =
        view.rfind('\n', at) == std::string::npos ? 0 : view.rfind('\n', at) + 1;
    const size_t dash = view.find(" - ", lineStart);
    int h = 0, m = 0, s = 0;
    if (dash == std::string::npos || dash > at ||
        std::sscanf(view.c_str() + dash + 3, "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

class Trial : public UpdaterWindow {
protected:
    static void SetUpTestSuite() { testenv::InstallFbServer(testenv::FbInstallation::VendorSuper); }
    static void TearDownTestSuite() { testenv::RestoreFbServer(); }

    void SetUp() override {
        testfiles::FreshFolder(kRoot);
        location = kRoot + "\\Сервер Орвелин №3";
        SetEnvironmentVariableA("XQV_FAULT_REACHED", Reached().c_str());
    }
    void TearDown() override {
        UpdaterWindow::TearDown();
        SetEnvironmentVariableA("XQV_FAULT_POINTS", nullptr);
        SetEnvironmentVariableA("XQV_FAULT_REACHED", nullptr);
        SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", nullptr);
        other.reset();
        db.reset();
        testfiles::RemoveTree(kRoot);
        if (location.rfind(kSmallDrive, 0) == 0) testfiles::RemoveTree(kSmallDrive + "xqv");
    }
    static std::string Reached() { return kRoot + "\\reached.txt"; }

    void MakeInstallation(const std::string& where) {
        location = where;
        testfiles::WriteTree(where + "\\Program\\OrveLin.exe", "старый клиент 6.0");
        testfiles::WriteTree(where + "\\Program\\OrveLin.chm", "старая справка 6.0");
        db = std::make_unique<testenv::ScriptDatabase>("OrveLin", where + "\\DB_Data");
        db->CreateVersion6();
    }

    long Number(const std::string& sql) { return dbtest::QueryNumber(db->Database(), sql); }
    long Version() { return Number("SELECT MAX(VERSIO_NO) FROM VERSIO"); }
    long Mode() { return Number("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"); }

    // A statement through the attachment a user opened before the trial.
    static bool WritesThrough(xqv::fb::Attachment& attachment, const std::string& sql) {
        xqv::fb::Transaction transaction(xqv::fb::SharedClientLibrary("fbclient.dll"));
        xqv::fb::StatusVector status;
        try {
            transaction.Start(attachment.Handle(), "");
            if (attachment.Client().Api().isc_dsql_execute_immediate(
                    status, attachment.Handle(), transaction.Handle(), 0, sql.c_str(), 3, nullptr))
                return false;
            transaction.Commit();
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Chooses the trial in the updater (started with exe unless it runs) and answers its
    // closing dialog (caption: "Information" when the script went through, "Warning" when not).
    Dialog RunTrial(const char* caption, const std::string& exe = "Updater_OrveLin.exe") {
        if (!program) OpenUpdater(exe);
        TypeLocation(location);
        TypePassword(testenv::FbPassword());
        ChooseMenu(ids::mmOperations_TrialUpdate);
        // The animation plays while the trial works.
        bool animated = false;
        for (int i = 0; i < 100 && !animated; ++i, Sleep(50))
            animated = IsWindowVisible(gui::FindControl(hwnd, ids::aProgress));
        EXPECT_TRUE(animated);
        Dialog report = WaitDialog(caption, 600);
        if (!report.hwnd) {
            report.text = "(no dialog) " + ViewText();
            return report;
        }
        Screenshot("e2e-trial-" + CurrentTestName() + ".bmp");
        Answer(report.hwnd, "OK");
        for (int i = 0; i < 100 && !IsWindowEnabled(gui::FindControl(hwnd, ids::OKBtn)); ++i)
            Sleep(100);
        EXPECT_TRUE(IsWindowEnabled(gui::FindControl(hwnd, ids::OKBtn)));
        EXPECT_FALSE(IsWindowVisible(gui::FindControl(hwnd, ids::aProgress)));
        return report;
    }

    void ExpectLiveDatabaseAsBefore() {
        EXPECT_EQ(Version(), 6);
        EXPECT_EQ(Mode(), 0);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                         "'WAREHOUSE_CELLS'"),
                  0);
        EXPECT_TRUE(TrialFolders(location).empty());
        EXPECT_EQ(TempDirIn(location), "");
        EXPECT_EQ(xqv::GetServiceState("", "VelmoraFireXBirdServer"), DWORD(SERVICE_RUNNING));
    }

    std::string location;
    std::unique_ptr<testenv::ScriptDatabase> db;
    std::unique_ptr<xqv::fb::Attachment> other;
};

TEST_F(Trial, GoodReleaseGoesThroughOnACopyWhileAUserKeepsWorking) {
    MakeInstallation(location);
    other = dbtest::AttachAs(db->Database(), testenv::FbUser(), testenv::FbPassword());
    const auto programBefore = testfiles::Snapshot(location + "\\Program");

    const Dialog report = RunTrial("Information");
    EXPECT_EQ(report.text.rfind(kPassed, 0), 0u) << report.text;
    EXPECT_NE(report.text.find("Ожидаемое время простоя при обновлении: около "),
              std::string::npos);
    ExpectInOrder(report.text, {kCopyOnly, kLiveOnline});

    const std::string view = ViewText();
    ExpectInOrder(view, {"Пробное обновление на копии базы данных (",
                         "Скрипт обновления: исправен",
                         "Проверка версии базы данных: execute procedure Check_Versio(7)",
                         "Свободное место на диске",
                         "Резервное копирование рабочей базы данных",
                         "Резервная копия создана за",
                         "Восстановление копии базы данных",
                         "Копия базы данных восстановлена за",
                         "Скорость копирования файлов",
                         "Пакет обновления распакован за",
                         "Выполняется скрипт обновления на копии",
                         "Скрипт обновления выполнен на копии без ошибок",
                         "Прогноз простоя при обновлении",
                         "Перевод базы данных в "
                         "однопользовательский режим (Shutdown)",
                         "Остановка службы Firebird-сервера (пауза 15 с)",
                         "Скрипт обновления",
                         "ИТОГО",
                         "Папка пробного обновления",
                         "удалена",
                         "Пробное обновление завершено за"});
    // The release's statements ran on the copy, as the run shows them.
    EXPECT_NE(view.find("CREATE TABLE WAREHOUSE_CELLS"), std::string::npos);

    ExpectLiveDatabaseAsBefore();
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), programBefore);
    // The user's attachment lived through the trial and still writes.
    EXPECT_TRUE(WritesThrough(*other, "UPDATE GOODS SET NAME = NAME WHERE ID = 1"));
}

TEST_F(Trial, ReleaseFailingOnTheCopyNamesTheStatementAndLeavesTheLiveDatabase) {
    MakeInstallation(location);
    const Dialog report = RunTrial("Warning", "Updater_FailingScript.exe");
    EXPECT_EQ(report.text.rfind(kFailed, 0), 0u) << report.text;
    // The statement and the server's message, as the run would report them.
    ExpectInOrder(report.text,
                  {"------- STATEMENT --------\r", "INSERT INTO STORAGE_PLACES (ID, NAME) VALUES",
                   "-------   ERROR   --------\r", "STORAGE_PLACES",
                   "Обновление с этим выпуском остановится на том же операторе", kCopyOnly,
                   kLiveOnline});
    const std::string view = ViewText();
    ExpectInOrder(view, {"CREATE TABLE WAREHOUSE_CELLS", "------- STATEMENT --------",
                         "INSERT INTO STORAGE_PLACES", "-------   ERROR   --------",
                         "Скрипт обновления на копии базы данных не выполнен.",
                         "Пробное обновление завершено за"});
    EXPECT_EQ(view.find("Прогноз простоя"), std::string::npos);
    ExpectLiveDatabaseAsBefore();
}

TEST_F(Trial, TooLittleRoomIsRefusedWithTheFiguresBeforeAnythingIsWritten) {
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExA(kSmallDrive.c_str(), &available, nullptr, nullptr))
        GTEST_SKIP() << "the test environment has no small drive S:";
    MakeInstallation(kSmallDrive + "xqv\\OrveLin");
    // Room for about one copy of the database, where the trial needs two.
    const std::string file = location + "\\DB_Data\\OrveLin.fdb";
    const uint64_t size = testfiles::ReadBytes(file).size();
    ASSERT_TRUE(GetDiskFreeSpaceExA(kSmallDrive.c_str(), &available, nullptr, nullptr));
    ASSERT_GT(available.QuadPart, size + size / 2);
    testfiles::WriteTree(kSmallDrive + "xqv\\filler.bin",
                         std::string(available.QuadPart - size - size / 2, 'x'));
    const auto before = testfiles::Snapshot(location + "\\Program");

    OpenUpdater();
    TypeLocation(location);
    TypePassword(testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    const std::string text = TakeErrorBox(120);
    EXPECT_EQ(text.rfind("Для пробного обновления на диске \"S:\\\" нужно не менее ", 0), 0u)
        << text;
    EXPECT_NE(text.find(" МБ свободного места: резервная копия базы данных ("), std::string::npos);
    EXPECT_NE(text.find("Свободно "), std::string::npos);
    EXPECT_NE(text.find("Ничего не изменено."), std::string::npos);
    ExpectLiveDatabaseAsBefore();
    EXPECT_EQ(testfiles::Snapshot(location + "\\Program"), before);
}

// A trial ended from outside leaves its folder (and nothing else); the next trial removes it and
// the real update then goes through as if nothing had happened.
TEST_F(Trial, KilledTrialsFolderIsRemovedByTheNextAndTheUpdateThenSucceeds) {
    MakeInstallation(location);
    DeleteFileA(Reached().c_str());
    SetEnvironmentVariableA("XQV_FAULT_POINTS", "trial-script:stop");
    OpenUpdater("Updater_Faults.exe");
    TypeLocation(location);
    TypePassword(testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    bool reached = false;
    for (int i = 0; i < 1200 && !reached; ++i, Sleep(100))
        reached = testfiles::ReadBytes(Reached()) == "trial-script";
    ASSERT_TRUE(reached) << ViewText();
    ASSERT_TRUE(TerminateProcess(program->pi.hProcess, 1));
    ASSERT_TRUE(program->WaitExit(30));
    program.reset();
    hwnd = nullptr;
    SetEnvironmentVariableA("XQV_FAULT_POINTS", nullptr);

    const std::vector<std::string> left = TrialFolders(location);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(testfiles::Exists(left[0] + "\\Пробное обновление.txt"));
    EXPECT_EQ(Version(), 6);
    EXPECT_EQ(Mode(), 0);
    // A folder of someone else's that happens to bear the name: no note, so it stays.
    const std::string foreign = location + "\\Trial$архив";
    testfiles::WriteTree(foreign + "\\отчет.txt", "чужой файл");

    const Dialog report = RunTrial("Information", "Updater_Faults.exe");
    EXPECT_EQ(report.text.rfind(kPassed, 0), 0u) << report.text;
    EXPECT_NE(ViewText().find("Удалена папка прерванного пробного обновления \"" + left[0] + "\""),
              std::string::npos);
    EXPECT_NE(ViewText().find("Папка \"" + foreign + "\" названа как папка пробного обновления"),
              std::string::npos);
    EXPECT_EQ(testfiles::ReadBytes(foreign + "\\отчет.txt"), "чужой файл");
    EXPECT_EQ(TrialFolders(location), std::vector<std::string>{foreign});
    testfiles::RemoveTree(foreign);
    ExpectLiveDatabaseAsBefore();

    ASSERT_NO_FATAL_FAILURE(StartAndConfirm(location, "Updater_Faults.exe"));
    EXPECT_EQ(WaitOutcome(), kSuccess);
    EXPECT_EQ(Version(), 7);
    EXPECT_EQ(Mode(), 0);
}

// A script that takes seconds on the copy: the window answers while it runs (the view is read
// from here, which takes the window's own thread) and a progress line counts the statements.
TEST_F(Trial, LongScriptOnTheCopyShowsProgressWhileTheWindowAnswers) {
    MakeInstallation(location);
    const std::string scriptFile = kRoot + "\\release.sql";
    testfiles::WriteTree(scriptFile, xqv::bench::GenerateReleaseScript(20000));
    SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", scriptFile.c_str());
    OpenUpdater("Updater_Faults.exe");
    TypeLocation(location);
    TypePassword(testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    // Read now and then: each read copies the whole view. The view keeps only its newest lines
    // of a script this long, so the progress line is taken as soon as it shows.
    std::string view;
    const auto waitView = [&](const std::string& text) {
        for (int i = 0; i < 1200; ++i, Sleep(250))
            if ((view = ViewText()).find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(waitView("Выполняется скрипт обновления на копии базы данных"));
    const std::string progressStart = "Скрипт на копии: выполнено операторов: ";
    ASSERT_TRUE(waitView(progressStart)) << view;
    // Read while the script still runs: the window took the message and answered.
    EXPECT_EQ(view.find("Скрипт обновления выполнен на копии"), std::string::npos);
    const size_t progress = view.find(progressStart);
    const std::string line = view.substr(progress, view.find('\r', progress) - progress);
    EXPECT_NE(line.find(" из "), std::string::npos) << line;
    const Dialog report = WaitDialog("Information", 600);
    ASSERT_NE(report.hwnd, nullptr) << ViewText();
    EXPECT_EQ(report.text.rfind(kPassed, 0), 0u) << report.text;
    Answer(report.hwnd, "OK");
    ExpectLiveDatabaseAsBefore();
}

// A release whose script would reach another database: refused on the copy, nothing of it run.
TEST_F(Trial, ScriptReachingAnotherDatabaseIsRefusedAndNothingOfItRuns) {
    MakeInstallation(location);
    const std::string scriptFile = kRoot + "\\release.sql";
    testfiles::WriteTree(scriptFile, "execute procedure Check_Versio(7);\r\ncommit;\r\n"
                                     "CONNECT '" +
                                         location +
                                         "\\DB_Data\\OrveLin.fdb';\r\n"
                                         "UPDATE VERSIO SET VERSIO_NO = 7;\r\ncommit;\r\n");
    SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", scriptFile.c_str());
    const Dialog report = RunTrial("Warning", "Updater_Faults.exe");
    ExpectInOrder(report.text, {"Пробное обновление на копии базы данных не выполнено.\r\r",
                                "подключается к другой базе данных", "CONNECT '" + location,
                                kCopyOnlyNotRun, kLiveOnline});
    EXPECT_EQ(ViewText().find("Выполняется скрипт обновления на копии"), std::string::npos);
    ExpectLiveDatabaseAsBefore();
}

// Only a location with the server part has a database to try the release on.
TEST_F(Trial, ClientOnlyInstallationIsRefusedLikeTheOtherDatabaseCommands) {
    testfiles::WriteTree(location + "\\Program\\OrveLin.exe", "старый клиент 6.0");
    OpenUpdater();
    TypeLocation(location);
    TypePassword(testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    EXPECT_EQ(TakeErrorBox(60), kNoServerPart);
    EXPECT_TRUE(TrialFolders(location).empty());
}

// A failure half-way ends the trial with an error that says the live database was not touched,
// and the trial's folder goes all the same: the test build's fault at the restore, and one in the
// script step that is no failing statement (as the copy refusing the connection would be), which
// must not read as the release's failure.
TEST_F(Trial, ErrorHalfWayEndsTheTrialAndRemovesItsFolder) {
    MakeInstallation(location);
    for (const char* point : {"trial-restore", "trial-connect"}) {
        SCOPED_TRACE(point);
        SetEnvironmentVariableA("XQV_FAULT_POINTS", point);
        OpenUpdater("Updater_Faults.exe");
        TypeLocation(location);
        TypePassword(testenv::FbPassword());
        ChooseMenu(ids::mmOperations_TrialUpdate);
        const std::string text = TakeErrorBox(120);
        ExpectInOrder(text, {"Пробное обновление прервано ошибкой:\r", point, kInterrupted});
        EXPECT_EQ(text.find("остановился с ошибкой"), std::string::npos) << text;
        ExpectInOrder(ViewText(),
                      {"Резервная копия создана за", "Папка пробного обновления", "удалена."});
        ExpectLiveDatabaseAsBefore();
    }
}

// The trial refuses what the run refuses, before it writes anything: after a run that left
// something to undo (the database may be half-updated), and on a database in shutdown.
TEST_F(Trial, UnfinishedRunAndADatabaseInShutdownAreRefused) {
    MakeInstallation(location);
    const std::string temp = location + "\\Tmp$131226100000";
    testfiles::WriteTree(temp + "\\Old\\DB_Data\\OrveLin.fdb", "копия");
    testfiles::WriteTree(temp + "\\Обновление не завершено.txt", "отметка");
    OpenUpdater();
    TypeLocation(location);
    TypePassword(testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    const std::string refusal = TakeErrorBox(120);
    EXPECT_EQ(refusal.rfind("Предыдущее обновление программы в каталоге \"" + location +
                                "\" не было завершено",
                            0),
              0u)
        << refusal;
    const std::string end = "Пробное обновление не выполнялось, ничего не изменено.";
    EXPECT_EQ(refusal.substr(refusal.size() - end.size()), end);
    EXPECT_TRUE(TrialFolders(location).empty());
    testfiles::RemoveTree(temp);

    xqv::ShutdownDatabase("fbclient.dll", db->Database(), testenv::FbUser(), testenv::FbPassword());
    ChooseMenu(ids::mmOperations_TrialUpdate);
    const Dialog report = WaitDialog("Information", 120);
    ASSERT_NE(report.hwnd, nullptr) << ViewText();
    Answer(report.hwnd, "OK");
    ExpectInOrder(report.text, {"Пробное обновление не выполнялось.\r\r",
                                "База данных уже находится в однопользовательском режиме "
                                "(Shutdown)"});
    EXPECT_EQ(ViewText().find("Резервное копирование рабочей базы данных"), std::string::npos);
    EXPECT_TRUE(TrialFolders(location).empty());
    EXPECT_EQ(Mode(), 1);
    xqv::BringDatabaseOnline("fbclient.dll", db->Database(), testenv::FbUser(),
                             testenv::FbPassword());
}

// Code of the database itself that reaches another database: on the copy it would reach the same
// one, so the script is not run on it, and the report names the code.
TEST_F(Trial, CopyWhoseCodeReachesAnotherDatabaseIsNotRunOn) {
    MakeInstallation(location);
    dbtest::Execute(db->Database(),
                    "CREATE PROCEDURE SYNC_PRICES AS DECLARE X INTEGER; BEGIN EXECUTE STATEMENT "
                    "'SELECT 1 FROM RDB$DATABASE' ON\r\n/* the head office */ external 'x.fdb' "
                    "INTO :X; END");
    const Dialog report = RunTrial("Warning");
    ExpectInOrder(report.text, {"Пробное обновление на копии базы данных не выполнено.\r\r",
                                "процедура SYNC_PRICES: обращается к другой базе данных",
                                kCopyOnlyNotRun, kLiveOnline});
    EXPECT_EQ(ViewText().find("Выполняется скрипт обновления на копии"), std::string::npos);
    ExpectLiveDatabaseAsBefore();
}

// The forecast against the real run that follows it: both printed; only a forecast that no
// honest estimate would give (off by more than three times) fails.
TEST_F(Trial, ForecastMatchesTheRealRunWithinAFactorOfThree) {
    MakeInstallation(location);
    const Dialog report = RunTrial("Information");
    ASSERT_EQ(report.text.rfind(kPassed, 0), 0u) << report.text;
    const double forecast = MinutesAndSecondsAfter(report.text, "простоя при обновлении: около ");
    ASSERT_GT(forecast, 0) << report.text;

    ASSERT_NO_FATAL_FAILURE(StartAndConfirm(location));
    ASSERT_EQ(WaitOutcome(), kSuccess);
    const std::string view = ViewText();
    const double shutdown =
        LineTime(view, "Перевод базы данных в однопользовательский режим (Shutdown)", true);
    const double online =
        LineTime(view, "База данных переведена в многопользовательский режим.", true);
    ASSERT_GE(shutdown, 0);
    ASSERT_GE(online, shutdown);
    const double real = std::max(online - shutdown, 1.0);
    std::printf("trial forecast of the downtime: %.0f s; the real run's downtime: %.0f s "
                "(ratio %.2f)\n",
                forecast, real, forecast / real);
    Record("forecast against the real run",
           std::to_string(forecast) + " s forecast, " + std::to_string(real) + " s real");
    EXPECT_LE(forecast, 3 * real);
    EXPECT_GE(forecast, real / 3);
}

} // namespace
