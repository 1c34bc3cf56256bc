#include "log_view.h"

#include "script_runner.h"
#include "win_handle.h"

namespace xqv {

LogView::LogView() : text_(kLimit, kStatementHeader) {}

void LogView::Attach(HWND edit) {
    edit_ = edit;
    SetWindowLongPtrA(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LogView::EditProc)));
}

LRESULT CALLBACK LogView::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<LogView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_TIMER && wp == kTimerId) {
        self->Flush();
        return 0;
    }
    // A reader of the text (a person copying it, a test, an accessibility tool) sees every line.
    if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || msg == EM_GETLINECOUNT) self->Flush();
    return CallWindowProcA(self->editProc_, hwnd, msg, wp, lp);
}

void LogView::Add(const std::string& text) {
    // The control ends a text at its first zero byte; the model must hold what it shows.
    const std::string line = text.substr(0, text.find('\0'));
    // A line break before every line but the very first, which may itself be empty.
    pending_ += (text_.Empty() ? "" : "\r\n") + line;
    text_.Add(line);
    if (++pendingLines_ >= kBatchLines || GetTickCount() - lastWrite_ >= kBatchMs) {
        Flush();
    } else if (!timerSet_) {
        timerSet_ = SetTimer(edit_, kTimerId, kBatchMs, nullptr) != 0;
        // Without a timer the line goes in at once, as it always may.
        if (!timerSet_) Flush();
    }
}

void LogView::Replace(std::size_t from, std::size_t to, const std::string& text) {
    Call(EM_SETSEL, from, to);
    Call(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void LogView::Flush() {
    if (timerSet_) {
        KillTimer(edit_, kTimerId);
        timerSet_ = false;
    }
    if (pending_.empty()) return;
    lastWrite_ = GetTickCount();
    const std::string added = std::move(pending_);
    pending_.clear();
    pendingLines_ = 0;
    // The model holds the waiting lines already; the control ends where they begin.
    const std::size_t end = text_.TextSize() - added.size();
    Replace(end, end, added);
    if (text_.OverLimit() && !overflowFile_.empty()) MoveOldestOut();
    // The newest line in sight from its start: the caret at the end has scrolled the control
    // down to it, and sideways to its end.
    Call(WM_HSCROLL, SB_LEFT, 0);
}

void LogView::MoveOldestOut() {
    const std::string oldest = text_.Oldest();
    if (oldest.empty()) return;
    Handle file(CreateFileA(overflowFile_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    const std::string bytes = oldest + "\r\n";
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !file.Close())
        return;
    const std::string noteBefore = text_.Note();
    for (const LogViewText::Range& range : text_.OldestRanges())
        Replace(range.from, range.to, "");
    text_.DropOldest(overflowFile_);
    if (noteBefore.empty())
        Replace(0, 0, text_.Note() + "\r\n");
    else
        Replace(0, noteBefore.size(), text_.Note());
    // The caret back at the end, where the next lines go and the view follows.
    const std::size_t size = text_.TextSize();
    Call(EM_SETSEL, size, size);
    Call(EM_SCROLLCARET, 0, 0);
}

} // namespace xqv
