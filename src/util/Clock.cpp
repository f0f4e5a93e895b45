/*
 * Supplies the system's local date-time in days and a steady millisecond count for measuring
 * intervals.
 */
#include "util/Clock.h"

#include <chrono>
#include <ctime>

#include "util/DateTime.h"

namespace velmo::util {

double SystemClock::now() const {
    using namespace std::chrono;
    auto point = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(point);
    std::tm local{};
    localtime_r(&seconds, &local);
    // EncodeDateTime takes whole seconds, so the milliseconds are added as a day fraction: 500 ms
    // adds 500 / 86400000.
    double millis = static_cast<double>(duration_cast<milliseconds>(point.time_since_epoch()).count() % 1000);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec) +
           millis / 86400000.0;
}

int64_t SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velmo::util
