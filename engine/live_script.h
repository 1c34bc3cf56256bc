// The release script run with the window kept live. The script library works through the script
// on a thread of its own; this thread meanwhile processes the window's messages and brings the
// lines the script reports into the log view, in their order. The window answers at once however
// long a statement takes on the server, and the view's own work overlaps the server's instead of
// adding to it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include "run_window.h"

namespace xqv {

// Runs work on a thread of its own while this thread processes the window's messages. work gets
// a view that queues its log lines; they reach logView here, in their order. onPass, when given,
// is called here about every 50 ms with the number of lines moved so far (a caller's progress
// line). work's error is raised here once every line it reported has reached logView; an error
// of the window's side is raised after work has ended. Without a thread, work runs here.
void RunWithWindowLive(RunWindow& logView, const std::function<void(RunWindow& view)>& work,
                       const std::function<void(size_t linesMoved)>& onPass = {});

// RunScriptText with the same arguments and outcome (its error raised here, after every line it
// reported has reached logView), the library called on a worker thread; onPass as above.
void RunScriptTextLive(const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& charSet,
                       const std::string& password, const std::string& roleName,
                       const std::string& scriptText, RunWindow& logView, int logMode,
                       const std::function<void(size_t linesMoved)>& onPass = {});

} // namespace xqv
