/*
 * Checks how the construction block of a village page is read: how many constructions run, how
 * long each has left, and whether the first is a field or a centre building. The kind is not
 * written on the page, so ReadConstruction looks for the name among the field titles of the
 * current village in the game state, which the fixture prepares. Times are fractions of a day. A
 * count-down that cannot be read raises ConversionError, both there and in DurationFromText.
 */
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/Construction.h"

using velmo::pages::ConstructionInfo;
using velmo::pages::DurationFromText;
using velmo::pages::ReadConstruction;
using velmo::util::ConversionError;
using velmo::util::GameState;

namespace {

// A day has 24 hours, 1440 minutes or 86400 seconds, so 0:30:00 becomes 30 / 1440, about 0.0208.
double Hms(int h, int m, int s) {
    return h / 24.0 + m / 1440.0 + s / 86400.0;
}

// One row of the construction block: its cancel cell, the name cell and the count-down.
std::string Row(const std::string& name, int timer, const std::string& left) {
    // The number in the span's id tells the count-downs apart, so the first row of a block has to
    // be given 1 and the second 2.
    return "<tr><td><a href=\"dorf1.php?d=1&amp;a=0\"><img src=\"img/un/a/del.gif\" "
           "title=\"отменить\"></a></td>"
           "<td>" +
           name + "</td><td>осталось <span id=timer" + std::to_string(timer) + ">" + left +
           "</span> ч.</td><td>готово в 12:00:00</td></tr>";
}

// With no rows this still writes the "lbau1" marker, which makes an empty table differ from a page
// without any construction.
std::string Block(const std::vector<std::string>& rows) {
    std::string page =
        "<div id=\"lmid2\"><div id=\"lbau1\"><div class=\"f10 b\">Строительство:</div>"
        "<table width=\"100%\" class=\"f10\">";
    for (const std::string& row : rows) {
        page += row;
    }
    return page + "</table></div></div>";
}

// Slots 1 to 18 are fields and 19 is the first centre slot, so titles at 18 and 19 test both sides
// of the limit. Village 0 holds a title that would match if the wrong village were searched.
class ReadConstructionTest : public ::testing::Test {
protected:
    ReadConstructionTest() {
        state.villages.resize(2);
        state.currentVillage = 1;
        // The reference stays valid because the villages are resized before it is taken and not
        // again afterwards.
        auto& towns = state.villages[1].towns;
        towns[1].title = "Лесопилка уровень 3";
        towns[2].title = "Ферма уровень 2";
        towns[18].title = "Глиняный карьер уровень 1";
        towns[19].title = "Мельница уровень 1";  // a centre slot: never consulted
        state.villages[0].towns[3].title = "Главное здание уровень 1";
    }
    GameState state;
};

}  // namespace

TEST_F(ReadConstructionTest, ReadsBothConstructionsOfTheResourcePage) {
    // The last argument is the caller's earlier value for the second count-down. This page has two
    // constructions, so 0.5 has to be replaced.
    const ConstructionInfo info = ReadConstruction(state, LoadPage("dorf1.html"), 0.5);
    EXPECT_EQ(info.count, 2);
    EXPECT_DOUBLE_EQ(info.firstLeft, Hms(0, 14, 9));
    EXPECT_DOUBLE_EQ(info.secondLeft, Hms(1, 2, 3));
    EXPECT_EQ(info.firstIsField, 1);
    EXPECT_EQ(info.firstIsCentre, 0);
}

TEST_F(ReadConstructionTest, CountTimesAndKindOfTheFirst) {
    struct Case {
        const char* name;
        std::string page;
        int count;
        double firstLeft;
        double secondLeft;  // the caller's previous value is 0.5
        int firstIsField;
        int firstIsCentre;
    };
    // clang-format off
    const Case kCases[] = {
        {"nothing in progress", "<div id=\"lmid2\"></div>",                    0, 0, 0, 0, 0},
        {"one field", Block({Row("Лесопилка (уровень 4)", 1, "0:05:07")}),        1, Hms(0, 5, 7), 0.5, 1, 0},
        {"last field", Block({Row("Глиняный карьер (уровень 2)", 1, "2:00:00")}), 1, Hms(2, 0, 0), 0.5, 1, 0},
        {"one centre building", Block({Row("Склад (уровень 6)", 1, "0:30:00")}),  1, Hms(0, 30, 0), 0.5, 0, 1},
        {"centre slot titles are not searched",
                                Block({Row("Мельница (уровень 2)", 1, "0:30:00")}), 1, Hms(0, 30, 0), 0.5, 0, 1},
        {"another village's fields are not searched",
                                Block({Row("Главное здание (уровень 2)", 1, "0:30:00")}), 1, Hms(0, 30, 0), 0.5, 0, 1},
        {"centre name found in a field title",
                                Block({Row("Ферма (уровень 1)", 1, "0:01:00")}),  1, Hms(0, 1, 0), 0.5, 1, 0},
        {"two", Block({Row("Склад (уровень 6)", 1, "0:30:00"), Row("Ферма (уровень 3)", 2, "1:02:03")}),
                                                                                  2, Hms(0, 30, 0), Hms(1, 2, 3), 0, 1},
        {"a day and more", Block({Row("Склад (уровень 20)", 1, "25:13:09"), Row("Ферма (уровень 3)", 2, "100:00:00")}),
                                                                            2, Hms(25, 13, 9), 100.0 / 24, 0, 1},
        {"name cell without a space runs on",
                                Block({Row("Склад", 1, "0:00:10")}),              1, Hms(0, 0, 10), 0.5, 0, 1},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // With one construction the 0.5 passed in comes back as secondLeft, while a page with none
        // sets both times to 0. The level plays no part in the kind: "Лесопилка (уровень 4)" is a
        // field although the stored title says level 3.
        const ConstructionInfo info = ReadConstruction(state, c.page, 0.5);
        EXPECT_EQ(info.count, c.count);
        // The times are sums of rounded fractions, so they are compared with a tolerance of a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(info.firstLeft, c.firstLeft);
        EXPECT_DOUBLE_EQ(info.secondLeft, c.secondLeft);
        EXPECT_EQ(info.firstIsField, c.firstIsField);
        EXPECT_EQ(info.firstIsCentre, c.firstIsCentre);
    }
}

TEST_F(ReadConstructionTest, CountDownThatIsNoDurationRaisesConversionError) {
    struct Case {
        const char* name;
        std::string page;
        std::string message;
    };
    // Once the block's marker is on the page, a missing count-down is an error and not a count of
    // 0; the text reported is then empty. A valid first count-down does not save a bad second one.
    const Case kCases[] = {
        {"no count-down", Block({"<tr><td></td><td>Склад (уровень 6)</td></tr>"}), "'' is not a valid time"},
        {"empty table", Block({}), "'' is not a valid time"},
        {"block cut after its marker", "<div id=\"lbau1\"><div class=\"f10 b\">", "'' is not a valid time"},
        {"minutes of sixty", Block({Row("Склад (уровень 6)", 1, "1:60:00")}),
         "'1:60:00' is not a valid time"},
        {"four parts", Block({Row("Склад (уровень 6)", 1, "1:2:3:4")}), "'1:2:3:4' is not a valid time"},
        {"words", Block({Row("Склад (уровень 6)", 1, "скоро")}), "'скоро' is not a valid time"},
        {"bad second count-down",
         Block({Row("Склад (уровень 6)", 1, "0:30:00"), Row("Ферма (уровень 3)", 2, "-1:00:00")}),
         "'-1:00:00' is not a valid time"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            ReadConstruction(state, c.page, 0);
            // Reached only when nothing was thrown. It marks the case as failed and lets the loop
            // go on.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST_F(ReadConstructionTest, NoCurrentVillageMeansNoField) {
    // There are two villages, so index 7 is outside the list. The reader has to cope with that
    // without reading past the end, and the row that counts as a field in village 1 falls back to
    // a centre building.
    state.currentVillage = 7;
    const ConstructionInfo info =
        ReadConstruction(state, Block({Row("Лесопилка (уровень 4)", 1, "0:05:07")}), 0);
    EXPECT_EQ(info.firstIsField, 0);
    EXPECT_EQ(info.firstIsCentre, 1);
}

TEST(DurationFromText, ReadsCountDownsOfAnyLength) {
    struct Case {
        std::string text;
        double days;
    };
    // Missing parts on the right count as zero: "5" is five hours and "1:30" an hour and a half.
    // In the full form the hours may pass 23, so "49:30:00" is a little over two days.
    const Case kCases[] = {
        {"0:14:09", Hms(0, 14, 9)},
        {"23:59:59", Hms(23, 59, 59)},
        {"24:00:00", 1.0},
        {"49:30:00", Hms(49, 30, 0)},
        {"5", 5.0 / 24},
        {"1:30", Hms(1, 30, 0)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(DurationFromText(c.text), c.days);
    }
}

TEST(DurationFromText, RejectsWhatIsNoDuration) {
    // Hours above 23 need all three parts, so "24:00" and "24" fail where "24:00:00" is a full
    // day. Signs, spaces, an empty part, sixty seconds and an hour count of ten digits are refused
    // too.
    for (const char* text : {"", "24:00", "24", "1:00:60", "1::00", "1:00:00 ", " 1:00:00",
                             "9999999999:00:00", "-1:00:00", "+1:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DurationFromText(text), ConversionError);
    }
}
