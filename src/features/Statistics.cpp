/*
 * Spreads sparse per-day counts over an unbroken run of day numbers, so a day's slot is its
 * distance from the first one.
 */
#include "features/Statistics.h"

#include <cmath>

namespace velmo::features {

std::vector<DayCount> EveryDay(double from, double to, const std::vector<DayCount>& counts) {
    const auto first = static_cast<int64_t>(std::floor(from));
    const auto last = static_cast<int64_t>(std::floor(to));
    std::vector<DayCount> days;
    if (last < first) {
        return days;
    }
    days.reserve(static_cast<size_t>(last - first + 1));
    for (int64_t day = first; day <= last; ++day) {
        days.push_back({day, 0});
    }
    for (const DayCount& count : counts) {
        if (count.day >= first && count.day <= last) {
            // With first 10, day 12 lands in slot 2; several counts for one day add up.
            days[static_cast<size_t>(count.day - first)].count += count.count;
        }
    }
    return days;
}

}  // namespace velmo::features
