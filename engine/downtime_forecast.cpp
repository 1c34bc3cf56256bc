#include "downtime_forecast.h"

#include <algorithm>
#include "service_control.h"
#include "system_routines.h"
#include "trial_folder.h"

namespace xqv {

namespace {

// The service's own stop and start, apart from the pauses the run waits out: they cannot be
// measured without stopping the live server, so a typical figure stands in for them.
const double kServiceStopSeconds = 3;
const double kServiceStartSeconds = 3;

std::string Pause(DWORD ms) {
    return std::to_string((ms + 500) / 1000) + " с";
}

} // namespace

std::vector<DowntimePart> ForecastDowntime(const TrialMeasurements& m) {
    const double pause = ServiceStopPauseMs / 1000.0;
    return {
        {"Перевод базы данных в однопользовательский режим (Shutdown)", m.shutdown},
        {"Остановка службы Firebird-сервера (пауза " + Pause(ServiceStopPauseMs) + ")",
         kServiceStopSeconds + pause},
        {"Запуск службы Firebird-сервера (пауза " + Pause(ServiceStopPauseMs) + ")",
         kServiceStartSeconds + pause},
        {"Распаковка пакета обновления", m.unpack},
        {"Резервная копия программы и базы данных (" + Megabytes(m.backupBytes) + ")",
         static_cast<double>(m.backupBytes) / m.copySpeed},
        {"Скрипт обновления", m.script},
        {"Перевод базы данных в многопользовательский режим (Online)", m.online},
    };
}

double TotalSeconds(const std::vector<DowntimePart>& parts) {
    double total = 0;
    for (const DowntimePart& part : parts)
        total += part.seconds;
    return total;
}

std::string MinutesAndSeconds(double seconds) {
    const long whole = static_cast<long>(std::max(seconds, 0.0) + 0.5);
    return std::to_string(whole / 60) + " мин " + IntToTwoDigits(static_cast<int>(whole % 60)) +
           " с";
}

std::vector<std::string> ForecastLines(const std::vector<DowntimePart>& parts) {
    std::vector<std::string> lines = {
        "Прогноз простоя при обновлении (база данных закрыта для пользователей):"};
    for (const DowntimePart& part : parts)
        lines.push_back("    " + MinutesAndSeconds(part.seconds) + "  " + part.what);
    lines.push_back("    " + MinutesAndSeconds(TotalSeconds(parts)) + "  ИТОГО");
    return lines;
}

} // namespace xqv
