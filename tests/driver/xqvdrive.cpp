// Test driver for the product's windows. Runs a sequence of commands given on its command line
// and stops at the first that fails, with exit code 1 and a line saying why:
//   start EXE                       start exactly that program (a full path, or a bare name in the
//                                   current folder), print its full path, do not wait
//   expect-program TITLE EXE        the window with that title belongs to a process of that exe
//                                   file (a Windows or a Unix path)
//   wait TITLE SECONDS              wait until a top-level window with that title exists
//   gone TITLE SECONDS              wait until no window with that title exists
//   expect-text TITLE ID TEXT       the control ID of the window shows exactly TEXT
//   expect-text-start TITLE ID TEXT the control ID of the window shows a text beginning with TEXT
//   set-text TITLE ID TEXT          put TEXT into the control ID
//   click TITLE ID                  press the button ID
//   press TITLE CAPTION             press the button with that caption in a window (dialogs)
//   wait-text TITLE ID TEXT SECONDS wait until the control ID shows exactly TEXT
//   menu TITLE ID                   choose the menu command ID
//   screenshot FILE                 save the screen as a 24-bit BMP (a Windows or a Unix path;
//                                   folders are created)
//   close TITLE                     close the window and wait until it is gone
//   sleep MS                        pause
// Its messages are printed in UTF-8, for the terminal or log that reads them.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "gui_driver.h"
#include "screenshot.h"
#include "test_files.h"

namespace {

// Text of the ANSI code page in UTF-8.
std::string Utf8(const std::string& text) {
    return testfiles::Narrow(testfiles::Wide(text, CP_ACP), CP_UTF8);
}

// The programs this run started. A run that fails ends them: a window left open would hold the
// output its caller waits on, and stand in the way of the next run.
std::vector<HANDLE> started;

[[noreturn]] void Fail(const std::string& why) {
    // Line breaks of a quoted window text as the terminal shows them: a lone CR would overwrite.
    std::string text;
    for (size_t i = 0; i < why.size(); ++i)
        if (why[i] != '\r')
            text += why[i];
        else if (i + 1 == why.size() || why[i + 1] != '\n')
            text += '\n';
    std::fprintf(stderr, "xqvdrive: %s\n", Utf8(text).c_str());
    for (HANDLE process : started) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
    std::exit(1);
}

// A Unix path of this machine as Wine's drives show it; a Windows path as it is.
std::string WindowsPath(const std::string& path) {
    return path.empty() || path[0] != '/' ? path : testfiles::FromUnixPath(path);
}

// The path of a program to start (a Windows or a Unix path): a name without a folder is the
// current folder's file, never one found beside the driver or along the search path.
std::string ProgramPath(const std::string& exe) {
    const std::string given = WindowsPath(exe);
    const std::string path =
        given.find_first_of("\\/:") == std::string::npos ? ".\\" + given : given;
    char full[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) Fail("cannot resolve the path " + exe);
    return full;
}

// The volume and file index of a file: the same for two names of one file, different for a copy.
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && high == o.high && low == o.low;
    }
};

FileIdentity IdentityOf(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot open " + path);
    BY_HANDLE_FILE_INFORMATION info = {};
    const BOOL read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read) Fail("cannot read what file " + path + " is");
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The exe file of the process that owns the window.
std::string ProgramOfWindow(HWND hwnd) {
    DWORD id = 0;
    GetWindowThreadProcessId(hwnd, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) Fail("cannot open the process of the window");
    char path[MAX_PATH * 4] = {};
    DWORD length = sizeof path;
    const BOOL named = QueryFullProcessImageNameA(process, 0, path, &length);
    CloseHandle(process);
    if (!named) Fail("cannot read the exe of the window's process");
    return path;
}

HWND FindTopLevel(const std::string& title) {
    return FindWindowA(nullptr, title.c_str());
}

HWND WaitWindow(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (HWND hwnd = FindTopLevel(title)) return hwnd;
        Sleep(100);
    }
    Fail("no window \"" + title + "\"");
}

HWND Control(const std::string& title, const std::string& id) {
    HWND control = gui::FindControl(WaitWindow(title, 10), std::atoi(id.c_str()));
    if (!control) Fail("window \"" + title + "\" has no control " + id);
    return control;
}

void MakeParentFolders(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 3); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

void Start(const std::string& exe) {
    const std::string path = ProgramPath(exe);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + path + "\"";
    // The application name is given: no search, the file named or nothing.
    if (!CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        Fail("cannot start " + path + " (Windows error " + std::to_string(GetLastError()) + ")");
    CloseHandle(pi.hThread);
    started.push_back(pi.hProcess);
    std::printf("xqvdrive: started %s\n", Utf8(path).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    auto next = [&](const char* what) -> std::string {
        if (i >= args.size()) Fail(std::string("missing ") + what);
        return args[i++];
    };
    while (i < args.size()) {
        const std::string command = next("command");
        if (command == "start") {
            Start(next("program"));
        } else if (command == "expect-program") {
            HWND hwnd = WaitWindow(next("title"), 10);
            const std::string expected = WindowsPath(next("exe"));
            const std::string actual = ProgramOfWindow(hwnd);
            if (!(IdentityOf(actual) == IdentityOf(expected)))
                Fail("the window belongs to " + actual + ", not to " + expected);
            std::printf("xqvdrive: the window belongs to %s\n", Utf8(actual).c_str());
            std::fflush(stdout);
        } else if (command == "wait") {
            std::string title = next("title");
            WaitWindow(title, std::atoi(next("seconds").c_str()));
        } else if (command == "gone") {
            std::string title = next("title");
            int seconds = std::atoi(next("seconds").c_str());
            int n = 0;
            while (FindTopLevel(title) && n++ < seconds * 10)
                Sleep(100);
            if (FindTopLevel(title)) Fail("window \"" + title + "\" still there");
        } else if (command == "expect-text") {
            std::string title = next("title");
            HWND control = Control(title, next("id"));
            std::string expected = next("text");
            std::string actual = gui::Text(control);
            if (actual != expected)
                Fail("text is \"" + actual + "\", expected \"" + expected + "\"");
        } else if (command == "expect-text-start") {
            std::string title = next("title");
            HWND control = Control(title, next("id"));
            std::string expected = next("text");
            std::string actual = gui::Text(control);
            if (actual.compare(0, expected.size(), expected) != 0)
                Fail("text is \"" + actual + "\", expected to begin with \"" + expected + "\"");
        } else if (command == "set-text") {
            std::string title = next("title");
            HWND control = Control(title, next("id"));
            std::string text = next("text");
            SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        } else if (command == "click") {
            std::string title = next("title");
            PostMessageA(Control(title, next("id")), BM_CLICK, 0, 0);
        } else if (command == "press") {
            HWND dialog = WaitWindow(next("title"), 30);
            // Its buttons exist once it is shown.
            if (dialog) gui::WaitVisible(dialog, 10);
            const std::string caption = next("caption");
            HWND button = nullptr;
            for (HWND b = FindWindowExA(dialog, nullptr, "Button", nullptr); b && !button;
                 b = FindWindowExA(dialog, b, "Button", nullptr))
                if (gui::Text(b) == caption) button = b;
            if (!button) Fail("no button \"" + caption + "\"");
            gui::Press(dialog, button);
        } else if (command == "wait-text") {
            std::string title = next("title");
            HWND control = Control(title, next("id"));
            std::string expected = next("text");
            int seconds = std::atoi(next("seconds").c_str());
            int n = 0;
            while (gui::Text(control) != expected && n++ < seconds * 10)
                Sleep(100);
            if (gui::Text(control) != expected)
                Fail("text is \"" + gui::Text(control) + "\", expected \"" + expected + "\"");
        } else if (command == "menu") {
            std::string title = next("title");
            HWND hwnd = WaitWindow(title, 10);
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(std::atoi(next("id").c_str()), 0), 0);
        } else if (command == "screenshot") {
            const std::string path = WindowsPath(next("file"));
            MakeParentFolders(path);
            Sleep(300); // let the windows finish painting
            if (!SaveScreenshot(path)) Fail("cannot save " + path);
        } else if (command == "close") {
            std::string title = next("title");
            PostMessageA(WaitWindow(title, 10), WM_CLOSE, 0, 0);
            int n = 0;
            while (FindTopLevel(title) && n++ < 100)
                Sleep(100);
            if (FindTopLevel(title)) Fail("window \"" + title + "\" did not close");
        } else if (command == "sleep") {
            Sleep(std::atoi(next("milliseconds").c_str()));
        } else {
            Fail("unknown command " + command);
        }
    }
    return 0;
}
