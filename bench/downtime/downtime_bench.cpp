// One trial update on a copy and then one real server update of the sample installation (super
// server, nobody else attached), with a window that notes the moment of every log line. Prints
// the trial's lines with its forecast, then the time the database is not online in the real run,
// from the shutdown request to the end of the online switch, split into the fixed pauses, the
// service stop and start, the backup copy, the script and everything else, and the forecast
// against it.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include "errors.h"
#include "release_script_generator.h"
#include "fb_service_fixture.h"
#include "script_db.h"
#include "service_control.h"
#include "server_support.h"
#include "test_files.h"
#include "trial_run.h"
#include "update_run.h"

namespace {

const std::string kLocation = "C:\\xqvbench\\OrveLin";
// The pause after the shutdown request, fixed by the shutdown operation.
const double kShutdownPause = 2.0;

// A window that answers Yes, keeps every log line with the moment it was written.
class TimingWindow : public xqv::RunWindow {
public:
    struct Line {
        double at;
        std::string text;
    };
    TimingWindow() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
        profile_.ClientLibraryName = "fbclient.dll";
        profile_.DatabaseFileName = "OrveLin.fdb";
        profile_.ClientExeName = "OrveLin.exe";
        profile_.DbConnectPrefix = "localhost/" + testenv::FbPort() + ":";
        profile_.FreeSpaceFactor = 2;
        profile_.ProjectName = "Orvelin";
        xqv::SetWindow(this);
    }
    ~TimingWindow() override { xqv::SetWindow(nullptr); }

    void SaveExceptionToLog(const std::string& text) override { lines.push_back({Now(), text}); }
    void AddLogViewLine(const std::string&) override {}
    void ProcessMessages() override {}
    xqv::DialogAnswer ShowMessage(const std::string&, xqv::MessageKind, xqv::DialogButtons,
                                  xqv::DialogAnswer) override {
        return xqv::DialogAnswer::Yes;
    }
    void ShowPlainMessage(const std::string&) override {}
    void SetStatusCaption(const std::string&) override {}
    void SetUpdateStageFailed(bool) override {}
    bool UpdateStageFailed() const override { return false; }
    void SetRollbackIncomplete(const std::string&, bool) override {}
    void SetReleaseInPlace(bool) override {}
    const xqv::ProjectProfile& Profile() const override { return profile_; }

    // The moment of the first line with that text at or after index from; -1 when none.
    double At(const std::string& text, size_t from = 0) const {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].text == text) return lines[i].at;
        return -1;
    }
    // The moment of the last line with that text.
    double LastAt(const std::string& text) const {
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].text == text) return lines[i].at;
        return -1;
    }
    // The time from the line with text to the line after it.
    double Span(const std::string& text) const {
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].text == text) return lines[i + 1].at - lines[i].at;
        return -1;
    }

    double Now() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start_.QuadPart) / double(frequency_.QuadPart);
    }
    std::vector<Line> lines;

private:
    LARGE_INTEGER frequency_ = {}, start_ = {};
    xqv::ProjectProfile profile_;
};

std::string Utf8(const std::string& text) {
    return testfiles::Narrow(testfiles::Wide(text, 1251), CP_UTF8);
}

long long FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Rows of 1,800 bytes that the server cannot compress (a UUID repeated) until the database file
// holds megabytes MB: a customer's database of that size, for the trial's backup and restore.
void FillDatabase(const std::string& database, const std::string& file, int megabytes) {
    dbtest::Execute(database, "CREATE TABLE BENCH_FILL (ID INTEGER NOT NULL PRIMARY KEY, "
                              "DATA VARCHAR(1800))");
    dbtest::Execute(database, "CREATE SEQUENCE BENCH_FILL_ID");
    while (FileBytes(file) < static_cast<long long>(megabytes) << 20)
        dbtest::Execute(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < "
                                  "10000) DO BEGIN INSERT INTO BENCH_FILL VALUES (NEXT VALUE FOR "
                                  "BENCH_FILL_ID, LPAD('', 1800, UUID_TO_CHAR(GEN_UUID()))); "
                                  "I = I + 1; END END");
}

// The forecast's total from its last line ("    M мин SS с  ИТОГО"), in seconds; -1 if none.
double ForecastTotal(const TimingWindow& window) {
    for (const TimingWindow::Line& line : window.lines) {
        int minutes = 0, seconds = 0;
        if (line.text.find("ИТОГО") == std::string::npos) continue;
        if (std::sscanf(line.text.c_str(), "%d", &minutes) != 1) return -1;
        const size_t unit = line.text.find(" мин ");
        if (unit == std::string::npos) return -1;
        seconds = std::atoi(line.text.c_str() + unit + std::string(" мин ").size());
        return minutes * 60.0 + seconds;
    }
    return -1;
}

void Row(const char* name, double seconds, double downtime) {
    std::printf("  %-34s %7.2f s  %5.1f %%\n", name, seconds, 100.0 * seconds / downtime);
}

} // namespace

int main(int argc, char** argv) {
    // A generated release of that many statements in place of the sample's (the engine of the
    // test build runs the script the environment names), and a database filled to that size.
    const int statements = argc > 1 ? std::atoi(argv[1]) : 0;
    const int databaseMb = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string scriptFile = "C:\\xqvbench\\release.sql";
    if (statements > 0) {
        testfiles::MakeFolders("C:\\xqvbench");
        testfiles::WriteTree(scriptFile, xqv::bench::GenerateReleaseScript(statements));
        SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", scriptFile.c_str());
    }
    testenv::InstallFbServer(testenv::FbInstallation::VendorSuper);
    testenv::FbServerRestorer restorer;
    testfiles::FreshFolder(kLocation);
    testfiles::WriteTree(kLocation + "\\Program\\OrveLin.exe", "старый клиент 6.0");
    testfiles::WriteTree(kLocation + "\\Program\\OrveLin.chm", "старая справка 6.0");
    auto db = std::make_unique<testenv::ScriptDatabase>("OrveLin", kLocation + "\\DB_Data");
    db->CreateVersion6();
    const std::string databaseFile = kLocation + "\\DB_Data\\OrveLin.fdb";
    if (databaseMb > 0) FillDatabase(db->Database(), databaseFile, databaseMb);
    const long long databaseBytes = FileBytes(databaseFile);

    TimingWindow window;
    // The trial first, as an administrator runs it before the update.
    const double trialStart = window.Now();
    try {
        xqv::TrialUpdateCommand(kLocation, testenv::FbPassword());
    } catch (const std::exception& e) {
        std::printf("the trial failed: %s\n", Utf8(e.what()).c_str());
        return 1;
    }
    const double trialSeconds = window.Now() - trialStart;
    const double forecast = ForecastTotal(window);
    std::printf("trial update on a copy (database file %.1f MB): %.2f s\n",
                databaseBytes / 1048576.0, trialSeconds);
    for (const TimingWindow::Line& line : window.lines)
        std::printf("  %7.2f  %s\n", line.at - trialStart, Utf8(line.text).c_str());
    window.lines.clear();

    try {
        xqv::UpdateProgram(kLocation, testenv::FbPassword(), "Orvelin");
    } catch (const std::exception& e) {
        std::printf("the update failed: %s\n", Utf8(e.what()).c_str());
        return 1;
    }

    const double down = window.At("Перевод базы данных в однопользовательский режим (Shutdown)");
    const double up = window.LastAt("База данных переведена в многопользовательский режим.");
    const double downtime = up - down;
    const double stopPause = xqv::ServiceStopPauseMs / 1000.0;
    // Two successful stops pause each: the stop of the cycle, and the start's own stop first.
    const double pauses = kShutdownPause + 2 * stopPause;
    const double stop = window.Span("Остановка службы FireBird.") - stopPause;
    const double start = window.Span("Запуск службы FireBird.") - stopPause;
    const double backup = window.Span("Создание резервной копии программы");
    const double script = window.Span("Выполненяется скрипт синхронизации структуры проекта");
    const double rest = downtime - pauses - stop - start - backup - script;

    std::printf("database not online: %.2f s (database file %.1f MB, %s)\n", downtime,
                databaseBytes / 1048576.0,
                statements > 0 ? ("generated release script of about " +
                                  std::to_string(statements) + " statements")
                                     .c_str()
                               : "the sample release script");
    Row("fixed pauses (2 s + 2 x 15 s)", pauses, downtime);
    Row("service stop", stop, downtime);
    Row("service start (with its own stop)", start, downtime);
    Row("backup copy (DB_Data, Program)", backup, downtime);
    Row("migration script", script, downtime);
    Row("everything else", rest, downtime);
    std::printf("everything else: %.2f s, %.1f %% of the downtime (goal: under 2 s)\n", rest,
                100.0 * rest / downtime);

    std::printf("trial's forecast of the downtime: %.0f s; the real run's: %.2f s; forecast / "
                "real = %.2f\n",
                forecast, downtime, forecast / downtime);

    db.reset();
    testfiles::RemoveTree("C:\\xqvbench");
    return 0;
}
