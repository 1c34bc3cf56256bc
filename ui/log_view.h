// The log view of the main window: a read-only multi-line edit control filled in batches. Every
// write costs the control far more than the text it adds (it measures lines and updates both
// scroll bars), so a line added within a fifth of a second of the last write waits for the next
// one; the control's own timer brings it at the latest then. Whoever reads the control's text
// gets every line added so far. Past a bound the oldest lines move to a file beside the log (see
// LogViewText); they are cut out of the control, which costs it little, where writing the kept
// text anew would cost as much as all its lines.
#pragma once

#include <windows.h>
#include <string>
#include "log_view_text.h"

namespace xqv {

class LogView {
public:
    // The bound of the view's lines, in bytes: some ten thousand statements of a release.
    static const std::size_t kLimit = 2u << 20;
    // The longest a line waits before it reaches the control.
    static const DWORD kBatchMs = 200;
    // The most lines one write brings: a write of more keeps the window from answering for
    // longer than a person notices.
    static const int kBatchLines = 250;
    // The control's timer that brings waiting lines in.
    static const UINT_PTR kTimerId = 0x4C56;

    LogView();
    // Takes over the edit control (its window procedure, to bring waiting lines in before its
    // text is read, and its timer).
    void Attach(HWND edit);
    // The file that receives the lines that leave the view; without one, none leave.
    void SetOverflowFile(const std::string& fileName) { overflowFile_ = fileName; }

    void Add(const std::string& line);
    // Writes the waiting lines into the control now.
    void Flush();

private:
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Call(UINT msg, WPARAM wp, LPARAM lp) {
        return CallWindowProcA(editProc_, edit_, msg, wp, lp);
    }
    // Replaces [from, to) of the control's text.
    void Replace(std::size_t from, std::size_t to, const std::string& text);
    // Moves the oldest lines to the overflow file and cuts them out of the control; nothing
    // moves when they cannot be written there.
    void MoveOldestOut();

    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    LogViewText text_;
    std::string pending_;
    int pendingLines_ = 0;
    bool timerSet_ = false;
    DWORD lastWrite_ = 0;
    std::string overflowFile_;
};

} // namespace xqv
