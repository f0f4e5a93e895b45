#include "util/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace velmo::util {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-days algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// 30 December 1899, the day the program's date-times count from.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    double days = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays);
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string CurTimeText(double now) {
    return "Текущее время: " + DateTimeText(now);
}

std::string DateTimeText(double days, char timeSeparator) {
    if (!std::isfinite(days) || std::fabs(days) > 3e6) {
        days = 0;
    }
    // Rounded to the millisecond first, so a moment stored as x.9999999 s is not shown a second
    // early; then the second under way is shown, as a clock shows it, never the one to come.
    constexpr long long kMsPerDay = 86400000;
    long long total = std::llround(days * static_cast<double>(kMsPerDay));
    long long dayNumber = total >= 0 ? total / kMsPerDay : -((-total + kMsPerDay - 1) / kMsPerDay);
    long long secondOfDay = (total - dayNumber * kMsPerDay) / 1000;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(kEpochDays + dayNumber, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%02u.%02u.%04lld %lld%c%02lld%c%02lld", d, m, static_cast<long long>(y),
                  secondOfDay / 3600, timeSeparator, secondOfDay / 60 % 60, timeSeparator, secondOfDay % 60);
    return text;
}

}  // namespace velmo::util
