// The trial update: the release script run on a copy of the live database while its users keep
// working, and from what the trial measured, a forecast of how long the real update keeps them
// out. The live database is only read: it stays online and no attachment to it is cut off.
#pragma once

#include <string>

namespace xqv {

// Runs the trial for the installation at location (as typed): the readiness check's server
// checks, the free space, an online backup through the server and its restore into a scratch
// database in a folder of the trial's own, the embedded script on that copy, the forecast; then
// one closing dialog. The trial's folder is removed on every path, and a folder a killed trial
// left is removed first. Errors (no server part, too little room, the server's refusal) travel
// on as xqv::Error; a script that fails on the copy is the trial's finding, not an error.
void TrialUpdateCommand(const std::string& location, const std::string& password);

} // namespace xqv
