/*
 * Checks moments kept as a double counting days, with the time of day as the fraction: how they
 * are encoded, how they are written as text, and that the system clock uses the same scale.
 */
#include <gtest/gtest.h>

#include "util/Clock.h"
#include "util/DateTime.h"

using velmo::util::DateTimeText;
using velmo::util::EncodeDateTime;
using velmo::util::SystemClock;

TEST(DateTime, EncodesDaysSinceTheEpochOfTheRecords) {
    // Day 0 is 30.12.1899, so 1 January 1900 is day 2, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2009, 3, 5, 12), 39877.5);
}

TEST(DateTimeText, WritesRussianShortDateAndLongTime) {
    double moment = EncodeDateTime(2009, 3, 5, 7, 4, 9);
    EXPECT_EQ(DateTimeText(moment), "05.03.2009 7:04:09");
    // The separator replaces only the colons of the time; the dots of the date stay.
    EXPECT_EQ(DateTimeText(moment, '-'), "05.03.2009 7-04-09");
    EXPECT_EQ(DateTimeText(EncodeDateTime(2026, 12, 31, 23, 59, 59)), "31.12.2026 23:59:59");
    EXPECT_EQ(DateTimeText(EncodeDateTime(2024, 2, 29)), "29.02.2024 0:00:00");
}

TEST(DateTimeText, ShowsTheSecondUnderWay) {
    struct Case {
        const char* name;
        double secondsAfter;  // after 05.03.2009 7:04:09
        const char* expected;
    };
    // clang-format off
    const Case kCases[] = {
        {"well into the second",       0.6,       "05.03.2009 7:04:09"},
        {"just before the next",       0.998,     "05.03.2009 7:04:09"},
        {"within a millisecond of it", 0.9996,    "05.03.2009 7:04:10"},
        {"a hair before the second",   -1e-7,     "05.03.2009 7:04:09"},
        {"before midnight",            -25449.4,  "04.03.2009 23:59:59"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateTimeText(EncodeDateTime(2009, 3, 5, 7, 4, 9) + c.secondsAfter / 86400.0), c.expected);
    }
}

TEST(SystemClock, GivesTodayInDays) {
    SystemClock clock;
    double now = clock.now();
    // Any moment of this program's life lies after 2020 and before 2100.
    EXPECT_GT(now, EncodeDateTime(2020, 1, 1));
    EXPECT_LT(now, EncodeDateTime(2100, 1, 1));
    EXPECT_LE(clock.monotonicMs(), clock.monotonicMs());
}
