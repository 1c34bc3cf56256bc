// The release script run with the window kept live. The script library works through the script
// on a thread of its own; this thread meanwhile processes the window's messages and brings the
// lines the script reports into the log view, in their order. The window answers at once however
// long a statement takes on the server, and the view's own work overlaps the server's instead of
// adding to it.
#pragma once

#include <string>
#include "run_window.h"

namespace xqv {

// RunScriptText with the same arguments and outcome (its error raised here, after every line it
// reported has reached logView), the library called on a worker thread.
void RunScriptTextLive(const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& charSet,
                       const std::string& password, const std::string& roleName,
                       const std::string& scriptText, RunWindow& logView, int logMode);

} // namespace xqv
