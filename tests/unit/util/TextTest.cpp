/*
 * Checks the text helpers mostly with tables of inputs and expected results: cutting text between
 * markers, reading numbers and times, formatting them, and cleaning names. SCOPED_TRACE names the
 * row or input in a failure message, since many share one assertion. Readers that reject input
 * throw ConversionError, and the tests compare its exact message. Times are fractions of a day
 * throughout, which explains the divisors 24, 1440 and 86400.
 */
#include <string>

#include <gtest/gtest.h>

#include "util/Random.h"
#include "util/Text.h"

using namespace velmo::util;

namespace {

struct BetweenCase {
    const char* name;
    std::string open, close, source, expected;
};

// clang-format off
const BetweenCase kBetweenCases[] = {
    {"first pair",            "<b>", "</b>", "x<b>12</b>y<b>34</b>", "12"},
    {"no opening marker",     "<i>", "</i>", "x<b>12</b>",           ""},
    {"no closing marker",     "<b>", "</i>", "x<b>12</b>",           ""},
    {"empty between",         "<b>", "</b>", "<b></b>",              ""},
    {"repeated opening",      "<b>", "</b>", "<b><b>7</b>",          "<b>7"},
    {"close searched after",  "ab",  "b",    "abxb",                 "x"},
    {"empty opening marker",  "",    "b",    "abc",                  ""},
};
// clang-format on

TEST(TextBetween, ExtractsTextBetweenMarkers) {
    for (const BetweenCase& c : kBetweenCases) {
        SCOPED_TRACE(c.name);
        // The closing marker is searched for only behind the opening one. In "abxb" the opening
        // "ab" ends at index 2, so the "b" at index 1 does not count and the one at 3 gives "x". A
        // missing marker and an empty opening marker both give an empty result.
        EXPECT_EQ(TextBetween(c.open, c.close, c.source), c.expected);
    }
}

TEST(CutBetween, WalksForwardThroughThePage) {
    // The page is a named string because the views below point into it and need it alive.
    const std::string page = "x<b>12</b>y<b>34</b>";
    std::string_view source = page;
    EXPECT_EQ(CutBetween("<b>", "</b>", source), "12");
    // The source moves to just behind the opening marker, not behind the closing one, so the text
    // just cut is still in front for a further, nested cut.
    EXPECT_EQ(source, "12</b>y<b>34</b>");
    EXPECT_EQ(CutBetween("<b>", "</b>", source), "34");
    EXPECT_EQ(source, "34</b>");
    EXPECT_EQ(CutBetween("<b>", "</b>", source), "");
    EXPECT_EQ(source, "34</b>");
}

TEST(CutBetween, ConsumesThroughOpeningWhenClosingIsMissing) {
    std::string_view source = "a<b>12 and no end";
    EXPECT_EQ(CutBetween("<b>", "</b>", source), "");
    // A failed cut can still move the source: the opening marker was found and consumed before the
    // closing one turned out to be missing. A caller cannot take an empty result to mean that
    // nothing moved.
    EXPECT_EQ(source, "12 and no end");
}

TEST(CutBetween, LeavesSourceUntouchedWithoutOpening) {
    std::string_view source = "a<b>12</b>";
    EXPECT_EQ(CutBetween("<i>", "</i>", source), "");
    EXPECT_EQ(source, "a<b>12</b>");
}

TEST(CutBetween, ResultViewsTheCallersPageWithoutCopying) {
    const std::string page = "<td>5</td>";
    std::string_view source = page;
    std::string_view cut = CutBetween("<td>", "</td>", source);
    // "<td>" is 4 bytes long, so the result has to point at byte 4 of the page itself.
    EXPECT_EQ(cut.data(), page.data() + 4);
}

TEST(TextFromMarker, KeepsTheOpeningMarker) {
    EXPECT_EQ(TextFromMarker("?newdid=", ">", "a href=?newdid=77>x"), "?newdid=77");
    EXPECT_EQ(TextFromMarker("spieler.php?uid=", "\">", "<a href=\"spieler.php?uid=42\">Me</a>"),
              "spieler.php?uid=42");
    EXPECT_EQ(TextFromMarker("<x>", "y", "no marker"), "");
    EXPECT_EQ(TextFromMarker("<x>", "y", "<x> no close"), "");
}

// Unlike TextBetween, the search for the closing marker begins at the start of the opening one. In
// "?newdid=" the "=" stands at offset 7, so the result is the 7 characters before it.
TEST(TextFromMarker, ClosingInsideOpeningEndsThere) {
    // The closing "=" occurs inside the opening marker itself.
    EXPECT_EQ(TextFromMarker("?newdid=", "=", "a ?newdid=5 b=c"), "?newdid");
}

struct IntCase {
    const char* text;
    int32_t expected;
};

// Everything but digits and minus signs is dropped before conversion, so "1.250" becomes 1250, and
// text with neither gives 0 instead of an error. The lowest value is written as a subtraction
// because 2147483648 does not fit an int.
TEST(IntFromText, KeepsSignAndDigitsOnly) {
    // clang-format off
    const IntCase cases[] = {
        {"уровень 12", 12}, {"(12)", 12}, {"-35", -35}, {"1.250", 1250}, {"", 0}, {"abc", 0},
        {"<b></b>", 0}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"0042", 42},
    };
    // clang-format on
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IntFromText(c.text), c.expected);
    }
}

struct FailCase {
    const char* text;
    const char* message;
};

// The message quotes what is left after filtering, not the input: "a - b" is reported as '-'. A
// minus sign is kept wherever it stands, so "1-2" fails and does not become 12. Values outside 32
// bits fail too and do not wrap.
TEST(IntFromText, FailsWithTheConversionMessage) {
    // clang-format off
    const FailCase cases[] = {
        {"-",            "'-' is not a valid integer value"},
        {"a - b",        "'-' is not a valid integer value"},
        {"1-2",          "'1-2' is not a valid integer value"},
        {"5-",           "'5-' is not a valid integer value"},
        {"2147483648",   "'2147483648' is not a valid integer value"},
        {"lvl -3000000000", "'-3000000000' is not a valid integer value"},
    };
    // clang-format on
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            IntFromText(c.text);
            // Reached only when nothing was thrown; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(StrictIntFromText, DropsNothing) {
    EXPECT_EQ(StrictIntFromText("27"), 27);
    EXPECT_EQ(StrictIntFromText("-4"), -4);
    // The empty string fails here, while IntFromText gives 0 for it.
    for (const char* text : {"", "27a", " 27", "2 7", "-"}) {
        SCOPED_TRACE(text);
        try {
            StrictIntFromText(text);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(TimeFromText, ReadsHoursMinutesSeconds) {
    EXPECT_DOUBLE_EQ(TimeFromText("1:02:03"), 1 / 24.0 + 2 / 1440.0 + 3 / 86400.0);
    // Fields are read from the left, hours first: a lone "5" is five hours, and "0:30" is thirty
    // minutes, not seconds.
    EXPECT_DOUBLE_EQ(TimeFromText("5"), 5 / 24.0);
    EXPECT_DOUBLE_EQ(TimeFromText("0:30"), 30 / 1440.0);
    EXPECT_DOUBLE_EQ(TimeFromText(""), 0);
    EXPECT_DOUBLE_EQ(TimeFromText("осталось 0:00:10 ч."), 10 / 86400.0);
    EXPECT_DOUBLE_EQ(TimeFromText("23:59:59"), 86399 / 86400.0);
}

// Hours end at 23, minutes and seconds at 59, and nothing carries over: "1:60" is not read as
// 2:00. More than three fields or an empty field is an error, although wholly empty text is read
// as 0.
TEST(TimeFromText, FailsWithTheConversionMessage) {
    // clang-format off
    const FailCase cases[] = {
        {"24:00:00",  "'24:00:00' is not a valid time"},
        {"1:60",      "'1:60' is not a valid time"},
        {"1:00:60",   "'1:00:60' is not a valid time"},
        {"1:2:3:4",   "'1:2:3:4' is not a valid time"},
        {"1::2",      "'1::2' is not a valid time"},
        {":",         "':' is not a valid time"},
    };
    // clang-format on
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TimeFromText(c.text);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(StrictTimeFromText, FailsOnAnythingButTheTime) {
    EXPECT_DOUBLE_EQ(StrictTimeFromText("0:05:00"), 5 / 1440.0);
    for (const char* text : {"", "0:05:00 h", "abc"}) {
        SCOPED_TRACE(text);
        try {
            StrictTimeFromText(text);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid time");
        }
    }
}

TEST(RandomSeconds, StaysBetweenFifteenAndBoundPlusFourteen) {
    // The fixed seed makes the run repeatable.
    Random random(7);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        // The result is a fraction of a day and is turned back into seconds; the 1e-6 below
        // absorbs the rounding of that conversion. With a bound of 20 the range is 15 to 20 + 14 =
        // 34.
        double seconds = RandomSeconds(20, random) * 86400.0;
        ASSERT_GE(seconds, 15 - 1e-6);
        ASSERT_LE(seconds, 34 + 1e-6);
        sawLow |= seconds < 15.5;
        sawHigh |= seconds > 33.5;
    }
    // Both ends have to turn up in the 2000 draws, so a range that is too narrow fails as well.
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

TEST(JoinWithDashes, JoinsFourValues) {
    EXPECT_EQ(JoinWithDashes({120, 80, 0, 35}), "120-80-0-35");
    // A negative first value puts a dash in front. SplitDashes refuses this very text, so only
    // values without a minus sign survive the round trip.
    EXPECT_EQ(JoinWithDashes({-1, 0, 0, 0}), "-1-0-0-0");
}

struct SplitCase {
    const char* text;
    bool ok;
    Quad values;  // only checked when ok
};

TEST(SplitDashes, ReversesJoinWithDashes) {
    // clang-format off
    const SplitCase cases[] = {
        {"120-80-0-35", true,  {120, 80, 0, 35}},
        {"0-0-0-0",     true,  {0, 0, 0, 0}},
        {"",            false, {}},
        {"-1-0-0-0",    false, {}},
        {"1-2-3",       false, {}},
        {"1-2-x-4",     false, {}},
        {"1-2-3-4-5",   false, {}},
        {"Отстроено полностью", false, {}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from nines shows that a successful split really writes every value, including
        // the zeros of "0-0-0-0". After a failed split the values are not checked, so callers
        // should not rely on them.
        Quad values{9, 9, 9, 9};
        EXPECT_EQ(SplitDashes(c.text, values), c.ok);
        if (c.ok) {
            EXPECT_EQ(values, c.values);
        }
    }
}

TEST(TimeText, ShowsTheTimeOfDay) {
    EXPECT_EQ(TimeText(0), "0:00:00");
    EXPECT_EQ(TimeText(5 / 1440.0 + 7 / 86400.0), "0:05:07");
    // Whole days are dropped: 26 hours show as 2:00:00, and 1.25 days as 6:00:00.
    EXPECT_EQ(TimeText(26 / 24.0), "2:00:00");
    EXPECT_EQ(TimeText(1.25), "6:00:00");
    EXPECT_EQ(TimeText(10 / 86400.0), "0:00:10");
    // A tiny shortfall counts as the full second: 59.9999 becomes 60, which carries up to 24:00:00
    // and wraps to zero. A larger fraction is cut off, so 59.6 seconds below stay 59.
    EXPECT_EQ(TimeText(23 / 24.0 + 59 / 1440.0 + 59.9999 / 86400.0), "0:00:00");
    EXPECT_EQ(TimeText(-30 / 86400.0), "-0:00:30");
    EXPECT_EQ(TimeText(59.6 / 86400.0), "0:00:59");
    EXPECT_EQ(TimeText(8 / 86400.0 - 1e-13), "0:00:08");
    // Less than a second below zero is cut to zero and then shows no minus sign.
    EXPECT_EQ(TimeText(-0.4 / 86400.0), "0:00:00");
}

TEST(WaitText, ShowsAWaitThatNeverEnds) {
    EXPECT_EQ(WaitText(0.25), "6:00:00");
    EXPECT_EQ(WaitText(kWaitNever), "нет прироста");
}

}  // namespace

TEST(CaughtError, GivesTheMessageOfWhatEscapedOrNothing) {
    EXPECT_EQ(CaughtError([] {}), std::nullopt);
    EXPECT_EQ(CaughtError([] { StrictIntFromText("x"); }),
              std::optional<std::string>("'x' is not a valid integer value"));
    // An int carries no message, so a fixed text stands in for it.
    EXPECT_EQ(CaughtError([] { throw 42; }), std::optional<std::string>("Неизвестная ошибка"));
}

TEST(CleanName, MakesEveryControlCharacterABlankAndCutsLongNames) {
    // "Ж" takes two bytes in UTF-8, so 200 letters are 400 bytes. The cut case expects the first
    // 398 bytes, 199 letters, plus the ellipsis, which is 200 characters in all; the limit counts
    // characters and never splits one.
    const std::string cyrillic200 = [] {
        std::string name;
        for (int k = 0; k < 200; ++k) {
            name += "Ж";
        }
        return name;
    }();
    struct Case {
        const char* name;
        std::string raw;
        std::string clean;
        bool cut;
    };
    // clang-format off
    const Case kCases[] = {
        {"plain",                  "Велесово",                       "Велесово",               false},
        {"CR LF",                  "Вел\r\nесово",                   "Вел  есово",             false},
        {"a forged log line",      "A\n05.03.2009 7:04:09 >>> B",    "A 05.03.2009 7:04:09 >>> B", false},
        {"tab, DEL, ESC",          "a\tb\x7f" "c\x1b" "d",            "a b c d",                false},
        {"NEL and separators",     "a\u0085b\u2028c\u2029d",         "a b c d",                false},
        {"markup stays text",      "<b>&amp;</b>",                   "<b>&amp;</b>",           false},
        {"200 letters kept",       cyrillic200,                      cyrillic200,              false},
        {"201 letters cut",        cyrillic200 + "Ж",                cyrillic200.substr(0, 398) + "…", true},
        {"ASCII cut by characters", std::string(300, 'a'),           std::string(199, 'a') + "…", true},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string clean = CleanName(c.raw);
        // Each control character becomes its own blank, so CR LF gives two, while a line separator
        // of several bytes gives one. Markup is left as it is.
        EXPECT_EQ(clean, c.clean);
        // The question is put to the cleaned name, not the raw one: the cut has to be recognisable
        // from the result alone, and a name of exactly 200 letters must not look cut.
        EXPECT_EQ(IsCutName(clean), c.cut);
    }
}

TEST(WithoutControlCharacters, ReplacesWithTheGivenCharacter) {
    // U+2028 takes three bytes in UTF-8 but gives a single replacement character.
    EXPECT_EQ(WithoutControlCharacters("a\r\nb\u2028", '?'), "a??b?");
    EXPECT_EQ(WithoutControlCharacters("Ж\u00A0", '?'), "Ж\u00A0");  // a no-break space is no control
}
