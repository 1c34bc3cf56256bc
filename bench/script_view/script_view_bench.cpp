// The script stage of a server update through the updater's window against the script library
// alone, on generated release scripts of 1,000, 10,000 and 100,000 statements (or the sizes on
// the command line). For each size: the library runs the script in this program with no view;
// the test build of the updater runs it as its script stage (the script named through
// XQV_FAULT_SCRIPT_FILE, the stage timed between its stops before and after it) on an
// installation laid out like the sample's; each on a fresh copy of one version 6 database on the
// test server; the two sides take turns, twice, and each side's faster run counts. Meanwhile the
// window is asked every 50 ms how soon it answers a message. Prints per size both times and their
// ratio, the window's longest wait and its peak memory, and how each time grows with the size.
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>
#include "control_ids.h"
#include "fb_service_fixture.h"
#include "gui_driver.h"
#include "release_script_generator.h"
#include "script_db.h"
#include "script_runner.h"
#include "script_splitter.h"
#include "server_support.h"
#include "test_files.h"

namespace {

namespace ids = xqv::ids;
const std::string kRoot = "C:\\xqvbench\\view";
const char* const kTitle = "Updater_Faults";

struct Result {
    int statements = 0;
    double library = 0, updater = 0, longestWait = 0;
    double peakMb = 0;
    long version = 0;
    std::string outcome;
};

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p = path;
    return p.substr(0, p.find_last_of('\\'));
}

// Windows-1251 text as UTF-8, for the terminal.
std::string Utf8(const std::string& text) {
    const int wide = MultiByteToWideChar(1251, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(size_t(wide), L'\0');
    MultiByteToWideChar(1251, 0, text.data(), int(text.size()), &w[0], wide);
    const int narrow =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], narrow, nullptr, nullptr);
    return out;
}

int CountStatements(const std::string& script) {
    xqv::script::StatementSplitter splitter(script);
    xqv::script::Statement statement;
    int count = 0;
    while (splitter.Next(statement))
        ++count;
    return count;
}

std::string Connection(const std::string& file) {
    return "localhost/" + testenv::FbPort() + ":" + file;
}

void CopyDatabase(const std::string& from, const std::string& to) {
    testfiles::MakeFolders(to.substr(0, to.find_last_of('\\')));
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + from + " to " + to);
}

double RunLibrary(const std::string& script, const std::string& templateFile) {
    const std::string file = kRoot + "\\library\\OrveLin.fdb";
    CopyDatabase(templateFile, file);
    const double start = Now();
    xqv::RunScriptText("fbclient.dll", Connection(file), testenv::FbUser(), "WIN1251",
                       testenv::FbPassword(), "", script, nullptr, 1);
    return Now() - start;
}

HWND FindButton(HWND dialog, const std::string& text) {
    for (HWND b = FindWindowExA(dialog, nullptr, "Button", nullptr); b;
         b = FindWindowExA(dialog, b, "Button", nullptr))
        if (gui::Text(b) == text) return b;
    return nullptr;
}

bool WaitReached(const std::string& reached, const std::string& point, HWND window,
                 double& longestWait) {
    double lastAsk = 0;
    for (double begin = Now(); Now() - begin < 7200;) {
        if (testfiles::ReadBytes(reached) == point) return true;
        if (window && Now() - lastAsk >= 0.05) {
            lastAsk = Now();
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
            if (Now() - lastAsk > longestWait) longestWait = Now() - lastAsk;
        }
        Sleep(5);
    }
    return false;
}

void RunUpdater(const std::string& scriptFile, const std::string& templateFile, Result& result) {
    const std::string location = kRoot + "\\OrveLin";
    testfiles::RemoveTree(location);
    testfiles::WriteTree(location + "\\Program\\OrveLin.exe", "старый клиент 6.0");
    testfiles::WriteTree(location + "\\Program\\OrveLin.chm", "старая справка 6.0");
    const std::string database = location + "\\DB_Data\\OrveLin.fdb";
    CopyDatabase(templateFile, database);
    const std::string reached = kRoot + "\\reached.txt";
    DeleteFileA(reached.c_str());
    SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", scriptFile.c_str());
    SetEnvironmentVariableA("XQV_FAULT_POINTS", "before-9:stop,after-9:stop");
    SetEnvironmentVariableA("XQV_FAULT_REACHED", reached.c_str());
    gui::Program program(ExeFolder() + "\\Updater_Faults.exe");
    SetEnvironmentVariableA("XQV_FAULT_SCRIPT_FILE", nullptr);
    SetEnvironmentVariableA("XQV_FAULT_POINTS", nullptr);
    SetEnvironmentVariableA("XQV_FAULT_REACHED", nullptr);
    HWND window = gui::WaitWindow(kTitle, 30);
    if (!window || !gui::WaitVisible(window, 10)) throw std::runtime_error("no updater window");
    SendMessageA(gui::FindControl(window, ids::eProgramLocation), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(location.c_str()));
    const std::string password = testenv::FbPassword();
    SendMessageA(gui::FindControl(window, ids::ePassword), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(password.c_str()));
    HWND start = gui::FindControl(window, ids::OKBtn);
    gui::Press(GetParent(start), start);
    HWND question = gui::WaitWindow("Information", 30, "XqvMessageDialog");
    if (!question || !gui::WaitVisible(question, 10)) throw std::runtime_error("no question");
    gui::Press(question, FindButton(question, "&Yes"));

    double ignored = 0;
    if (!WaitReached(reached, "before-9", nullptr, ignored))
        throw std::runtime_error("the run did not reach its script stage");
    const double begin = Now();
    DeleteFileA(reached.c_str());
    if (!WaitReached(reached, "after-9", window, result.longestWait))
        throw std::runtime_error("the script stage did not end: " +
                                 gui::Text(gui::FindControl(window, ids::mCaptions)));
    result.updater = Now() - begin;
    DeleteFileA(reached.c_str());

    HWND captions = gui::FindControl(window, ids::mCaptions);
    for (int i = 0; i < 6000; ++i, Sleep(100)) {
        result.outcome = gui::Text(captions);
        if (result.outcome != "Идет обновление..." &&
            IsWindowEnabled(gui::FindControl(window, ids::OKBtn)))
            break;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(program.pi.hProcess, &memory, sizeof memory))
        result.peakMb = double(memory.PeakWorkingSetSize) / (1 << 20);
    // The window refuses to close while its Start command is still winding up: asked again.
    for (int second = 0; second < 60; ++second) {
        if (IsWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
        if (program.WaitExit(1)) break;
    }
    result.version = dbtest::QueryNumber(Connection(database), "SELECT VERSIO_NO FROM VERSIO");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    std::vector<Result> results;
    try {
        testenv::InstallFbServer(testenv::FbInstallation::VendorSuper);
        testfiles::RemoveTree(kRoot);
        testenv::ScriptDatabase master("OrveLin", kRoot + "\\master");
        master.CreateVersion6();
        const std::string templateFile = kRoot + "\\master\\OrveLin.fdb";
        for (int size : sizes) {
            const std::string script = xqv::bench::GenerateReleaseScript(size);
            const std::string scriptFile = kRoot + "\\release_" + std::to_string(size) + ".sql";
            testfiles::WriteTree(scriptFile, script);
            Result result;
            result.statements = CountStatements(script);
            std::printf("%d statements (%.1f MB):", result.statements, script.size() / 1048576.0);
            // The two sides take turns, twice; each side's faster run counts, so that neither
            // pays alone for a cold server or disk.
            for (int turn = 0; turn < 2; ++turn) {
                const double library = RunLibrary(script, templateFile);
                Result run;
                RunUpdater(scriptFile, templateFile, run);
                std::printf(" library %.1f s, window %.1f s;", library, run.updater);
                std::fflush(stdout);
                if (turn == 0 || library < result.library) result.library = library;
                if (turn == 0 || run.updater < result.updater) {
                    const double best = result.library;
                    const int statements = result.statements;
                    result = run;
                    result.library = best;
                    result.statements = statements;
                }
            }
            std::printf("\n");
            results.push_back(result);
        }
        testenv::RestoreFbServer();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nscript_view_bench: %s\n", e.what());
        return 1;
    }

    std::printf("\nScript stage through the window against the library alone (same script, "
                "server and database)\n");
    std::printf("%11s %10s %10s %7s %14s %10s %8s  %s\n", "statements", "library s", "window s",
                "ratio", "longest wait s", "peak MB", "version", "outcome");
    for (const Result& r : results) {
        std::string outcome = r.outcome;
        for (char& c : outcome)
            if (c == '\r' || c == '\n') c = ' ';
        std::printf("%11d %10.2f %10.2f %7.2f %14.3f %10.1f %8ld  %s\n", r.statements, r.library,
                    r.updater, r.updater / r.library, r.longestWait, r.peakMb, r.version,
                    Utf8(outcome).c_str());
    }
    for (size_t i = 1; i < results.size(); ++i) {
        const Result &a = results[i - 1], &b = results[i];
        const double size = double(b.statements) / a.statements;
        std::printf("%d -> %d statements (x%.1f): library x%.2f, window x%.2f\n", a.statements,
                    b.statements, size, b.library / a.library, b.updater / a.updater);
    }
    return 0;
}
