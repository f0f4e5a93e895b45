#include <gtest/gtest.h>

#include "TempDir.h"
#include "shell/SettingsFile.h"
#include "util/Encoding.h"
#include "util/Files.h"

namespace {

using Lines = std::vector<std::string>;
using Updates = std::vector<OptionUpdate>;

// An update with both texts present. A village whose lines are not found gets {} instead, with
// neither text set.
OptionUpdate Both(const char* queue, const char* proportion) {
    return {queue, proportion};
}

}  // namespace

// One update comes back per village, in the order of the villages. A line is split at its first
// '>', so "A>B>5;" belongs to "A" and can never match a village called "A>B", while "A>1;>2;"
// keeps "1;>2;" as its value. Only two lines per village are looked at: with the single village
// "B", the B lines in third and fourth place give nothing.
TEST(OptionLines, MatchVillagesByNameNotByPosition) {
    struct Case {
        const char* name;
        Lines lines;
        Lines villages;
        Updates expected;
    };
    const Case cases[] = {
        {"swapped order",
         {"B>3;", "B>1/1/1/1", "A>auto;", "A>90/100/70/50"},
         {"A", "B"},
         {Both("auto;", "90/100/70/50"), Both("3;", "1/1/1/1")}},
        {"unknown village leaves the others",
         {"Gone>1;", "Gone>1/2/3/4", "A>2;", "A>5/5/5/5"},
         {"A", "C"},
         {Both("2;", "5/5/5/5"), {}}},
        {"two villages of one name",
         {"Twin>7;", "Twin>1/2/3/4", "X>1;", "X>1/1/1/1"},
         {"Twin", "Twin"},
         {Both("7;", "1/2/3/4"), Both("7;", "1/2/3/4")}},
        {"name with '>' never matches", {"A>B>5;", "A>B>1/1/1/1"}, {"A>B"}, {{}}},
        {"file shorter than the table", {"A>1;"}, {"A", "B"}, {{"1;", std::nullopt}, {}}},
        {"empty name part matches nothing", {">1;", ">2/2/2/2", "", ""}, {"", "A"}, {{}, {}}},
        {"lines past the village count are not read",
         {"A>1;", "A>1/1/1/1", "B>2;", "B>2/2/2/2"},
         {"B"},
         {{}}},
        {"value keeps its '>'", {"A>1;>2;", "A>x"}, {"A"}, {Both("1;>2;", "x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyOptionLines(c.lines, c.villages), c.expected);
    }
}

// The table's villages come first with their new texts, and their old lines are dropped. The
// remaining pairs follow in the order they had before.
TEST(OptionLines, KeepTheLinesOfVillagesNotInTheTableAfterOurs) {
    const Lines previous = {"Old>5;", "Old>1/1/1/1", "A>stale;", "A>0/0/0/0", "Other>auto;", "Other>2/2/2/2"};
    EXPECT_EQ(FormatOptionLines({{"A", "3;", "90/100/70/50"}}, previous),
              (Lines{"A>3;", "A>90/100/70/50", "Old>5;", "Old>1/1/1/1", "Other>auto;", "Other>2/2/2/2"}));
    // Before any Initialization the table is empty and every line is kept.
    EXPECT_EQ(FormatOptionLines({}, previous), previous);
    // A line without the marker belongs to no village and is dropped, so only "Old>1;" survives.
    EXPECT_EQ(FormatOptionLines({}, {"", "no marker", "Old>1;"}), (Lines{"Old>1;"}));
}

// The lines start with "A>B>", whose name part reads as "A", a village the table does not hold.
// The second formatting must still know them as its own; kept as another village's lines, they
// would add two more at each save.
TEST(OptionLines, DoNotPileUpForANameHoldingTheMarker) {
    const std::vector<VillageOptions> table = {{"A>B", "1;", "1/1/1/1"}};
    const Lines first = FormatOptionLines(table, {});
    EXPECT_EQ(FormatOptionLines(table, first), first);
}

TEST(OptionFile, RoundTripsInWindows1251WithCrLf) {
    TempDir dir;
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, {{"Деревня", "3;21&Склад;auto;", "90/100/70/50"}}));
    // Compares raw bytes, which checks the encoding and the CRLF after the last line as well.
    EXPECT_EQ(*ReadWholeFile(kOptionFileName),
              Utf8ToCp1251("Деревня>3;21&Склад;auto;\r\nДеревня>90/100/70/50\r\n"));
    EXPECT_EQ(ReadOptionFile(kOptionFileName, {"Деревня"}),
              (Updates{Both("3;21&Склад;auto;", "90/100/70/50")}));
    // A missing file gives no value at all, unlike a file that merely lacks the village.
    EXPECT_FALSE(ReadOptionFile("missing.ini", {"Деревня"}));
}

TEST(OptionFile, SavingWithAnEmptyTableKeepsEveryLine) {
    TempDir dir;
    const std::string old = Utf8ToCp1251("Первая>1;\r\nПервая>1/2/3/4\r\nВторая>auto;\r\nВторая>4/3/2/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, old));
    // No table entry replaces a line, so the file must come out byte for byte the same.
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, {}));
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), old);
}
