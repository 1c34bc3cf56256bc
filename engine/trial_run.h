// The trial update: the release script run on a copy of the live database while its users keep
// working, and from what the trial measured, a forecast of how long the real update keeps them
// out. The live database is only read: it stays online and no attachment to it is cut off.
#pragma once

#include <string>
#include <vector>

namespace xqv {

// The name of a trial's folder inside the installation begins with this; the run's own
// temporary folders ("Tmp$...") never do.
extern const char* const kTrialFolderPrefix;

// One part of the real update's downtime and how long it is expected to take.
struct DowntimePart {
    std::string what;
    double seconds = 0;
};

// "M мин SS с", seconds rounded to the nearest whole second.
std::string MinutesAndSeconds(double seconds);

// The forecast as the log shows it: a heading, one line per part and the total.
std::vector<std::string> ForecastLines(const std::vector<DowntimePart>& parts);

// Runs the trial for the installation at location (as typed): the readiness check's server
// checks, the free space, an online backup through the server and its restore into a scratch
// database in a folder of the trial's own, the embedded script on that copy, the forecast; then
// one closing dialog. The trial's folder is removed on every path, and a folder a killed trial
// left is removed first. Errors (no server part, too little room, the server's refusal) travel
// on as xqv::Error; a script that fails on the copy is the trial's finding, not an error.
void TrialUpdateCommand(const std::string& location, const std::string& password);

} // namespace xqv
