#include "live_script.h"

#include <windows.h>
#include <exception>
#include <mutex>
#include <vector>
#include "errors.h"
#include "script_runner.h"
#include "win_handle.h"

namespace xqv {

namespace {

// The window as the script thread sees it: the lines go into a queue that the window's own
// thread empties; nothing else of the window may be touched from there.
class QueuedLogView : public RunWindow {
public:
    explicit QueuedLogView(const RunWindow& window) : window_(window) {}

    void AddLogViewLine(const std::string& line) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    // The window's thread processes the messages all along.
    void ProcessMessages() override {}
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> taken;
        taken.swap(lines_);
        return taken;
    }

    void SaveExceptionToLog(const std::string&) override { NotHere(); }
    DialogAnswer ShowMessage(const std::string&, MessageKind, DialogButtons,
                             DialogAnswer) override {
        NotHere();
        return DialogAnswer::Cancel;
    }
    void ShowPlainMessage(const std::string&) override { NotHere(); }
    void SetStatusCaption(const std::string&) override { NotHere(); }
    void SetUpdateStageFailed(bool) override { NotHere(); }
    bool UpdateStageFailed() const override {
        NotHere();
        return false;
    }
    void SetRollbackIncomplete(const std::string&, bool) override { NotHere(); }
    void SetReleaseInPlace(bool) override { NotHere(); }
    const ProjectProfile& Profile() const override { return window_.Profile(); }

private:
    [[noreturn]] static void NotHere() {
        throw Error("Окно программы недоступно потоку выполнения скрипта.");
    }
    const RunWindow& window_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Job {
    const std::function<void(RunWindow&)>* work;
    QueuedLogView* view;
    std::exception_ptr failure;
};

DWORD WINAPI RunJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    try {
        (*job->work)(*job->view);
    } catch (...) {
        job->failure = std::current_exception();
    }
    return 0;
}

} // namespace

void RunWithWindowLive(RunWindow& logView, const std::function<void(RunWindow& view)>& work,
                       const std::function<void(size_t linesMoved)>& onPass) {
    QueuedLogView view(logView);
    Job job{&work, &view, nullptr};
    Handle thread(CreateThread(nullptr, 0, RunJob, &job, 0, nullptr));
    if (!thread.valid()) {
        // Without a thread of its own the work runs here, as it always may.
        work(logView);
        return;
    }
    // The job lives on this thread's stack: whatever the window does, the thread is waited for.
    std::exception_ptr windowFailure;
    HANDLE running = thread.get();
    size_t moved = 0;
    for (bool ended = false; !ended;) {
        ended = MsgWaitForMultipleObjects(1, &running, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0;
        try {
            // A long batch of lines is no reason for the window to stop answering.
            DWORD answered = GetTickCount();
            for (const std::string& line : view.Take()) {
                logView.AddLogViewLine(line);
                ++moved;
                if (GetTickCount() - answered < 50) continue;
                logView.ProcessMessages();
                answered = GetTickCount();
            }
            logView.ProcessMessages();
            if (onPass && !ended && !windowFailure) onPass(moved);
        } catch (...) {
            if (!windowFailure) windowFailure = std::current_exception();
        }
    }
    if (job.failure) std::rethrow_exception(job.failure);
    if (windowFailure) std::rethrow_exception(windowFailure);
}

void RunScriptTextLive(const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& charSet,
                       const std::string& password, const std::string& roleName,
                       const std::string& scriptText, RunWindow& logView, int logMode,
                       const std::function<void(size_t linesMoved)>& onPass) {
    RunWithWindowLive(
        logView,
        [&](RunWindow& view) {
            RunScriptText(clientLibrary, database, userName, charSet, password, roleName,
                          scriptText, &view, logMode);
        },
        onPass);
}

} // namespace xqv
