/*
 * Checks that EveryDay turns a period and a sparse list of day totals into one entry per whole
 * day, both ends rounded down and included.
 */
#include <gtest/gtest.h>

#include "features/Statistics.h"

using velmo::features::DayCount;
using velmo::features::EveryDay;

TEST(EveryDay, GivesEachDayOfThePeriodWithItsTotalOrZero) {
    struct Case {
        const char* name;
        double from;
        double to;
        std::vector<DayCount> totals;
        std::vector<DayCount> expected;
    };
    // The period 10.5 to 13.5 touches days 10 to 13, so it gives four entries.
    const Case kCases[] = {
        {"a day across midnight", 100.75, 101.75, {{101, 4}}, {{100, 0}, {101, 4}}},
        {"gaps filled", 10.5, 13.5, {{10, 1}, {13, 2}}, {{10, 1}, {11, 0}, {12, 0}, {13, 2}}},
        {"outside dropped", 10.5, 11.5, {{9, 5}, {11, 3}, {12, 7}}, {{10, 0}, {11, 3}}},
        {"same day twice adds up", 10.1, 10.9, {{10, 1}, {10, 2}}, {{10, 3}}},
        {"empty period", 11.5, 10.5, {{11, 1}}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EveryDay(c.from, c.to, c.totals), c.expected);
    }
}
