/*
 * Checks both directions of sending troops through web forms: building the fields to post and
 * reading the pages that come back. BuildTaskText writes a task as text, and BuildTroopFields
 * turns such text plus a village's counts into twelve fields. BuildFirstForm joins those with a
 * hidden input and a target, while BuildSecondForm repeats the hidden inputs that ReadHiddenInputs
 * finds on a page. ReadConfirmationPage takes names, links and travel time from the page, and
 * CoordinatesFromLink reads a map position out of a link. Field order matters throughout, so forms
 * are compared by position.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "troops/TroopFields.h"

using velmo::util::kTroopCount;
using velmo::util::Village;
using namespace velmo::troops;

namespace {

// The counts differ from row to row, so an "all" that reads the wrong row shows up as a wrong
// number. Row n of a task reads index n - 1: "t1=all" must give 25 and "t11=all" must give 3.
Village VillageWithTroops() {
    Village village;
    village.name = "Alpha";
    for (int i = 0; i < kTroopCount; ++i) {
        village.troops[i].count = 100 + i;
    }
    village.troops[0].count = 25;
    village.troops[10].count = 3;
    return village;
}

// The twelve fields with the given rows filled; every other row sent empty.
FieldList TroopFieldsWith(const std::map<int, std::string>& rows, const std::string& mission) {
    FieldList fields;
    for (int row = 1; row <= 11; ++row) {
        // A row that is absent and a row mapped to "" both come out as "t2=", so a case may list
        // an empty row just to make it visible.
        const auto found = rows.find(row);
        fields.push_back("t" + std::to_string(row) + "=" + (found == rows.end() ? "" : found->second));
    }
    fields.push_back("c=" + mission);
    return fields;
}

struct TroopFieldsCase {
    const char* name;
    std::string taskText;
    FieldList expected;
};

TEST(BuildTroopFields, FillsTwelveFieldsInOrder) {
    const Village village = VillageWithTroops();
    // An item counts only when "&" closes it, so "t1=4&t2=7" fills t1 and leaves t2 empty. Keys
    // match whole: "t11=1&" must not fill t1. Numbers pass through as text, which keeps the zeros
    // of "0010" and the sign of "-2"; only "all" is replaced by a count.
    const TroopFieldsCase cases[] = {
        {"all takes the current count", "t1=all&t4=3&c=4&", TroopFieldsWith({{1, "25"}, {4, "3"}}, "4")},
        {"no mission item", "t2=5&", TroopFieldsWith({{2, "5"}}, "")},
        {"unclosed last item", "t1=4&t2=7", TroopFieldsWith({{1, "4"}, {2, ""}}, "")},
        {"t11 without t1", "t11=1&c=4&", TroopFieldsWith({{11, "1"}}, "4")},
        {"hero row all", "t11=all&c=3&", TroopFieldsWith({{11, "3"}}, "3")},
        {"value sent as written", "t3=0010&t7=-2&c=2&", TroopFieldsWith({{3, "0010"}, {7, "-2"}}, "2")},
        {"empty task text", "", TroopFieldsWith({}, "")},
    };
    for (const TroopFieldsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildTroopFields(village, c.taskText), c.expected);
    }
}

struct TaskTextCase {
    const char* name;
    // Entry i belongs to row i + 1; the column may hold fewer than eleven entries.
    std::vector<std::string> column;
    MissionBoxes mission;
    std::string expected;
};

TEST(BuildTaskText, NamesEveryRowThatSendsThenTheMission) {
    // The three boxes stand for c=2, c=3 and c=4 in that order, so raid writes "c=4&" and attack
    // writes "c=3&".
    const MissionBoxes raid{false, false, true};
    const MissionBoxes attack{false, true, false};
    const std::vector<std::string> zeros(11, "0");
    std::vector<std::string> rows1and4(11, "");
    rows1and4[0] = "10";
    rows1and4[3] = "all";
    std::vector<std::string> zerosAndEmpty(11, "");
    zerosAndEmpty[2] = "0";
    std::vector<std::string> lastRow(11, "0");
    lastRow[10] = "all";
    // Rows holding "0" or nothing are left out, and when no row is left the mission is dropped
    // too, giving an empty text. Each item ends in "&", including the last, because
    // BuildTroopFields ignores an unclosed one.
    const TaskTextCase cases[] = {
        {"rows 1 and 4, raid", rows1and4, raid, "t1=10&t4=all&c=4&"},
        {"rows 1 and 4, attack", rows1and4, attack, "t1=10&t4=all&c=3&"},
        {"hero row", lastRow, raid, "t11=all&c=4&"},
        {"every row zero", zeros, raid, ""},
        {"zeros and empty cells", zerosAndEmpty, raid, ""},
        {"short column", {"", "7"}, raid, "t2=7&c=4&"},
        {"two boxes checked, in box order", {"1"}, MissionBoxes{true, false, true}, "t1=1&c=2&c=4&"},
        {"no box checked", {"1"}, MissionBoxes{false, false, false}, "t1=1&"},
    };
    for (const TaskTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildTaskText(c.column, c.mission), c.expected);
    }
}

TEST(ReadHiddenInputs, TakesHiddenInputsInPageOrderAndLeavesMissingOnesEmpty) {
    const std::string page =
        "<form><input type=\"hidden\" name=\"id\" value=\"39\">"
        "<input type=\"hidden\" name=\"a\" value=\"\">"
        "<input type=\"hidden\" name=\"kid\" value=\"5 6\">"
        "<input class=\"text\" name=\"dname\" value=\"visible\"></form>";
    // The page has three hidden inputs but five are asked for; the result must still have five
    // entries, the last two blank.
    const std::vector<HiddenInput> inputs = ReadHiddenInputs(page, 5);
    // ASSERT rather than EXPECT, since the lines below index up to entry 4 and would read past a
    // shorter list.
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0].name, "id");
    EXPECT_EQ(inputs[0].value, "39");
    EXPECT_EQ(inputs[1].name, "a");
    EXPECT_EQ(inputs[1].value, "");
    EXPECT_EQ(inputs[2].name, "kid");
    EXPECT_EQ(inputs[2].value, "5 6");
    // The visible input's value must not stand in for a missing hidden one.
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(inputs[i].name, "");
        EXPECT_EQ(inputs[i].value, "");
    }
}

TEST(BuildFirstForm, SendsEighteenFieldsInTheTableOrder) {
    const Village village = VillageWithTroops();
    const std::string troopPage =
        "<p><input type=\"hidden\" name=\"b\" value=\"1\"><input type=\"hidden\" "
        "name=\"second\" value=\"2\">";
    // This view points into troopPage, which therefore has to outlive it.
    std::string_view rest = troopPage;
    // Twelve troop fields, one hidden input, three target fields and two button coordinates make
    // eighteen. Of the two hidden inputs on the page, just the first ("b") is sent. A target given
    // by coordinates leaves dname present but empty.
    const FieldList form =
        BuildFirstForm(BuildTroopFields(village, "t1=all&t4=3&c=4&"), CutHiddenInput(rest), TargetAt(-12, 7));
    const FieldList expected = {"t1=25", "t2=",   "t3=", "t4=3",   "t5=",     "t6=",
                                "t7=",   "t8=",   "t9=", "t10=",   "t11=",    "c=4",
                                "b=1",   "x=-12", "y=7", "dname=", "s1.x=38", "s1.y=5"};
    EXPECT_EQ(form, expected);
}

struct ProbeCase {
    const char* name;
    std::string nameCell, xCell, yCell;
    std::string x, y, dname;
};

TEST(ProbeTarget, GoesByCoordinatesOnlyWhenBothAreGiven) {
    // The name and the coordinates exclude each other. With both coordinates present the name
    // "Oasis" is dropped; with one missing the name is used and the lone coordinate is blanked, so
    // x "12" with an empty y sends no x. Text is not trimmed: " 12" keeps its space.
    const ProbeCase cases[] = {
        {"both given, kept as typed", "Oasis", " 12", "-3", " 12", "-3", ""},
        {"y empty", "Деревня Бета", "12", "", "", "", "Деревня Бета"},
        {"x empty", "Beta", "", "4", "", "", "Beta"},
        {"nothing given", "", "", "", "", "", ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FormTarget target = ProbeTarget(c.nameCell, c.xCell, c.yCell);
        EXPECT_EQ(target.x, c.x);
        EXPECT_EQ(target.y, c.y);
        EXPECT_EQ(target.dname, c.dname);
    }
}

// Names and values carry the input's number from 1 up (h1=v1, h2=v2), so a shifted or skipped
// input is visible in the result.
std::string HiddenInputs(int count) {
    std::string page;
    for (int i = 1; i <= count; ++i) {
        page += "<input type=\"hidden\" name=\"h" + std::to_string(i) + "\" value=\"v" + std::to_string(i) +
                "\">\n";
    }
    return page;
}

TEST(BuildSecondForm, TakesFifteenHiddenInputsThenTheButton) {
    // The page offers sixteen inputs, one more than the form takes; h16 must not push the button
    // coordinates out of places 15 and 16.
    const FieldList full = BuildSecondForm(ReadHiddenInputs(HiddenInputs(16), kSecondFormHiddenInputs));
    ASSERT_EQ(full.size(), 17u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(full[i], "h" + std::to_string(i + 1) + "=v" + std::to_string(i + 1));
    }
    EXPECT_EQ(full[15], "s1.x=38");
    EXPECT_EQ(full[16], "s1.y=10");

    // With thirteen inputs the two missing ones are sent as a bare "=", which keeps the form at
    // seventeen fields and the button at index 15.
    const FieldList shortPage = BuildSecondForm(ReadHiddenInputs(HiddenInputs(13), kSecondFormHiddenInputs));
    ASSERT_EQ(shortPage.size(), 17u);
    EXPECT_EQ(shortPage[12], "h13=v13");
    EXPECT_EQ(shortPage[13], "=");
    EXPECT_EQ(shortPage[14], "=");
    EXPECT_EQ(shortPage[15], "s1.x=38");
}

// The page carries decoys: a link ahead of the form that is not the target, and a width cell after
// the first cbg1 row whose text must not be taken for the travel time, which follows the second
// such row.
const std::string kConfirmationPage =
    "<html><body><a href=\"dorf1.php\">Обзор</a>\n"
    "<form method=\"POST\" action=\"a2b.php\">\n" +
    HiddenInputs(15) +
    "<table><tr><td>Цель:</td><td><a href=\"karte.php?x=-12&amp;y=7\">Деревня Бета</a></td></tr>\n"
    "<tr><td>Игрок:</td><td><a href=\"spieler.php?uid=42\">Борис</a></td></tr>\n"
    "<tr class=\"cbg1\"><td>Войска</td></tr>\n"
    "<tr><td width=\"10%\">не это</td></tr>\n"
    "<tr class=\"cbg1\"><td>Прибытие</td></tr>\n"
    "<tr><td width=\"50%\">через 0:05:23 ч.</td></tr></table></form></body></html>";

TEST(ReadConfirmationPage, ReadsTargetPlayerAndTravelTime) {
    const ConfirmationPage read = ReadConfirmationPage(kConfirmationPage);
    EXPECT_FALSE(read.refused);
    EXPECT_EQ(read.name, "Деревня Бета");
    // The link is returned as it stands in the page, with "&amp;" still escaped;
    // CoordinatesFromLink accepts that form.
    EXPECT_EQ(read.targetLink, "karte.php?x=-12&amp;y=7");
    EXPECT_EQ(read.player, "Борис");
    EXPECT_EQ(read.playerLink, "spieler.php?uid=42");
    EXPECT_EQ(read.travelTime, "через 0:05:23 ч.");
}

TEST(ReadConfirmationPage, ReportsTheRefusalNotice) {
    // The notice alone sets refused, and the name stays empty even though the page still has a
    // karte.php link.
    const ConfirmationPage read = ReadConfirmationPage(
        "<form method=\"POST\"><div class=\"f10 e b\">Нет войск</div>"
        "<a href=\"karte.php\">Цель</a></form>");
    EXPECT_TRUE(read.refused);
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.travelTime, "");
}

TEST(ReadConfirmationPage, GivesEmptyTextsForAPageWithoutMarkers) {
    // A page with no markers is not a refusal, so callers can't rely on refused alone: empty texts
    // are the only sign here.
    const ConfirmationPage read = ReadConfirmationPage("<html>Ошибка сервера</html>");
    EXPECT_FALSE(read.refused);
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.player, "");
    EXPECT_EQ(read.travelTime, "");
}

TEST(ReadConfirmationPage, SurvivesEveryCutOffPage) {
    // A page cut anywhere (a dropped connection) must read to something, never crash.
    for (size_t length = 0; length <= kConfirmationPage.size(); ++length) {
        // The cut is made by bytes, so it can split a tag or a Cyrillic letter. No terminator
        // follows it, so readers must go by the view's size.
        const std::string_view cut(kConfirmationPage.data(), length);
        const ConfirmationPage read = ReadConfirmationPage(cut);
        // The three texts are separate pieces of the page, so together they can't be longer than
        // what was received.
        EXPECT_LE(read.name.size() + read.player.size() + read.travelTime.size(), cut.size());
        EXPECT_EQ(BuildSecondForm(ReadHiddenInputs(cut, kSecondFormHiddenInputs)).size(), 17u);
    }
}

struct LinkCase {
    const char* name;
    std::string href;
    bool found;
    // Both stay 0 when found is false, even if one of them could be read.
    int32_t x, y;
};

TEST(CoordinatesFromLink, ReadsBothIntegersOrNothing) {
    // Keys match whole and in either order: in "max=3&y=2&x=1" the "x=3" inside "max=3" is skipped
    // and x is 1. A value must be an integer to its end, so "1a" fails the link and the good y=2
    // is discarded with it.
    const LinkCase cases[] = {
        {"plain query", "karte.php?x=12&y=-5", true, 12, -5},
        {"escaped ampersand", "karte.php?x=-12&amp;y=7", true, -12, 7},
        {"keys inside other keys ignored", "karte.php?max=3&y=2&x=1", true, 1, 2},
        {"cell number only", "karte.php?d=12345&c=4", false, 0, 0},
        {"y missing", "karte.php?x=1", false, 0, 0},
        {"not an integer", "karte.php?x=1a&y=2", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkCoordinates read = CoordinatesFromLink(c.href);
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.x, c.x);
        EXPECT_EQ(read.y, c.y);
    }
}

}  // namespace
