// The forecast of a real update's downtime (the time from the shutdown to the end of the online
// switch, when users cannot work), part by part, from what a trial update measured and the
// pauses the run waits out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xqv {

// What a trial measured: seconds of the steps it timed, the copy speed on the installation's
// disk (bytes per second) and the size of what the run's backup copies.
struct TrialMeasurements {
    double shutdown = 0, online = 0, unpack = 0, script = 0;
    double copySpeed = 1;
    uint64_t backupBytes = 0;
};

// One part of the downtime and how long it is expected to take.
struct DowntimePart {
    std::string what;
    double seconds = 0;
};

// The run's parts in their order: shutdown, service stop and start (each with its pause),
// unpacking, backup copy, script, online.
std::vector<DowntimePart> ForecastDowntime(const TrialMeasurements& measured);
double TotalSeconds(const std::vector<DowntimePart>& parts);

// "M мин SS с", seconds rounded to the nearest whole second.
std::string MinutesAndSeconds(double seconds);

// The forecast as the log shows it: a heading, one line per part and the total.
std::vector<std::string> ForecastLines(const std::vector<DowntimePart>& parts);

} // namespace xqv
