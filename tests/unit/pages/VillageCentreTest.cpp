/*
 * Checks the two page readers, ReadVillageCentre and ReadNewBuildings, against saved pages and
 * small pages built in place. The centre reader writes into the town records of a GameState, so
 * its tests go through a fixture: a test edits a CentrePage, turns it into HTML with text(), hands
 * it to Read() and looks at the slots of the village. The fetch lambda of the fixture records its
 * calls and returns buildingPage, which a test sets before reading. The list reader returns rows
 * instead and reports a cut list in the EventLog, so its tests build a state of their own.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/VillageCentre.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"

using velmo::pages::kNewBuildingsCap;
using velmo::pages::NewBuildingRow;
using velmo::pages::PageFetch;
using velmo::pages::ReadNewBuildings;
using velmo::pages::ReadVillageCentre;
using velmo::util::ConversionError;
using velmo::util::CostTables;
using velmo::util::EventLog;
using velmo::util::FillCostTables;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::Quad;
using velmo::util::town;

namespace {

// Shared by the logs below. It exists before any test runs, so the log in UnusedLog() can be built
// on it at first use and is destroyed before it.
ManualClock testClock{40000};

// A log for the readings whose lines no test looks at.
EventLog& UnusedLog() {
    static EventLog log(testClock);
    return log;
}

using Area = std::pair<std::string, std::string>;  // link id text, title

// A minimal centre page with the parts the tests vary. Slots 19 to 38 have their image at images[s
// - 19], and slots 19 to 40 have their link at areas[s - 19]: slot 21 is index 2 in both. Slots 39
// and 40 have no image here; the first is fixed to type 16 and the second takes its type from
// wallClass.
struct CentrePage {
    std::vector<std::string> images = std::vector<std::string>(20, "iso");
    std::string wallClass = "0";
    std::vector<Area> areas;

    CentrePage() {
        for (int s = 19; s <= 40; ++s) {
            areas.emplace_back(std::to_string(s), "Стройплощадка");
        }
    }

    std::string text() const {
        std::string page =
            "<div class=\"dname\"><h1>Деревня</h1></div>\n<div id=\"village_map\" class=\"d2_0\">\n";
        // The order of the images matters, because the tag carries no slot number that could tie
        // it to its link.
        for (const std::string& image : images) {
            page += "<img src=\"img/un/g/" + image + ".gif\" class=\"d1\" alt=\"\">\n";
        }
        page += "<div class=\"d2_x d2_" + wallClass + "\"></div>\n<map name=\"map1\">\n";
        // The id goes in as unchecked text, which lets a test write a number out of range or
        // something that is no number.
        for (const Area& a : areas) {
            page += "<area href=\"build.php?id=" + a.first +
                    "\" coords=\"1,2,35\" shape=\"circle\" title=\"" + a.second + "\">\n";
        }
        return page + "</map>\n";
    }
};

struct FetchCall {
    std::string url;
    std::string referer;
};

// gtest builds a new fixture for each test, so changes to state or fetch do not reach another
// test. Cases looped inside one test do share the state, and what one case wrote is still there
// when the next is read.
class VillageCentreTest : public ::testing::Test {
protected:
    VillageCentreTest() {
        state.villages.resize(2);
        state.buildUrl = "http://127.0.0.1:8080/build.php?id=";
        state.dorf2Url = "http://127.0.0.1:8080/dorf2.php";
        // Four equal records keep the expected numbers simple, since lack and wait then depend on
        // the cost alone. Village 1 is not given these values.
        for (int k = 0; k < 4; ++k) {
            state.villages[0].resources[k] = {100, 200, 800, 200};
        }
    }

    // Passes the member fetch as it stands at the time of the call, so a test may replace it, even
    // with an empty one, before reading.
    void Read(const std::string& page, int v = 0) { ReadVillageCentre(state, v, page, tables, fetch); }

    const town& slot(int s, int v = 0) const { return state.villages[v].towns[s]; }

    const CostTables tables = FillCostTables();
    GameState state;
    std::vector<FetchCall> fetches;
    std::string buildingPage;
    // Looks at buildingPage when it is called, not when it is made, so a test can set the page
    // after the fixture is built.
    PageFetch fetch = [this](const std::string& url, const std::string& referer) {
        fetches.push_back({url, referer});
        return buildingPage;
    };
};

}  // namespace

TEST_F(VillageCentreTest, ReadsTheCentrePage) {
    Read(LoadPage("dorf2.html"));
    EXPECT_EQ(slot(19).gid, 15);
    EXPECT_EQ(slot(19).title, ">>> Главное здание уровень 3");
    EXPECT_EQ(slot(19).level, 3);
    // The cost is that of the next level, so the index is the level read plus one: level 3 gives
    // buildCost[15][4].
    EXPECT_EQ(slot(19).cost, tables.buildCost[15][4]);
    EXPECT_EQ(slot(20).id, 20);
    EXPECT_EQ(slot(20).gid, 10);
    EXPECT_EQ(slot(20).title, "Склад уровень 5");
    EXPECT_EQ(slot(20).cost, tables.buildCost[10][6]);
    EXPECT_EQ(slot(24).gid, 0);
    EXPECT_EQ(slot(24).cost, (Quad{0, 0, 0, 0}));
    EXPECT_EQ(slot(24).waitTime, 0);
    EXPECT_EQ(slot(25).cost, (Quad{-2, -2, -2, -2}));  // the cranny's last level is 10
    EXPECT_EQ(slot(39).gid, 16);
    EXPECT_EQ(slot(39).title, "Пункт сбора уровень 1");
    EXPECT_EQ(slot(40).gid, 33);
    EXPECT_EQ(slot(40).level, 2);
    EXPECT_EQ(slot(40).cost, tables.buildCost[33][3]);
    // Slot 40 is built here. It is an empty slot 40 that sends the reader to fetch a page.
    EXPECT_TRUE(fetches.empty());
}

TEST_F(VillageCentreTest, LackAndWaitComeFromTheVillagesStock) {
    CentrePage page;
    page.images[1] = "g10";
    page.areas[1].second = "Склад уровень 1";  // next level 165 205 115 50
    Read(page.text());
    EXPECT_EQ(slot(20).cost, (Quad{165, 205, 115, 50}));
    // 205 needed with 200 in stock leaves 5; the other three costs are covered.
    EXPECT_EQ(slot(20).lack, (Quad{0, 5, 0, 0}));
    // 5 missing at 100 an hour is 0.05 hours; waitTime counts days, hence the division by 24.
    EXPECT_DOUBLE_EQ(slot(20).waitTime, 0.05 / 24);
}

// The digits after g are the type, and a trailing b puts the construction mark before the title.
// The wonder, type 40, also comes with an extra digit: g401, g403b and g405 read as 40, while g406
// stays 406. A name without digits gives type 0, and the level still comes from the title.
TEST_F(VillageCentreTest, ImageNameGivesTypeAndConstructionPrefix) {
    struct Case {
        std::string image;
        int32_t gid;
        const char* prefix;
    };
    const Case kCases[] = {
        {"iso", 0, ""},        {"g15", 15, ""},  {"g15b", 15, ">>> "}, {"g40", 40, ""}, {"g401", 40, ""},
        {"g403b", 40, ">>> "}, {"g405", 40, ""}, {"g406", 406, ""},    {"g77", 77, ""}, {"gx", 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.image);
        CentrePage page;
        page.images[2] = c.image;
        page.areas[2].second = "Здание уровень 4";
        Read(page.text());
        EXPECT_EQ(slot(21).gid, c.gid);
        EXPECT_EQ(slot(21).title, std::string(c.prefix) + "Здание уровень 4");
        EXPECT_EQ(slot(21).level, 4);
    }
}

// Negative costs are markers, not prices: -1 in all four places for a type the tables do not hold,
// -2 when the table has no next level. The wonder at level 0 still has a next level, so it gets
// real numbers.
TEST_F(VillageCentreTest, TypesTheTablesDoNotHoldGetTheRightMarker) {
    struct Case {
        const char* name;
        std::string image;
        std::string title;
        Quad cost;
    };
    // clang-format off
    const Case kCases[] = {
        {"unknown type",          "g77",  "Здание уровень 1",    {-1, -1, -1, -1}},
        {"unknown wonder image",  "g406", "Здание уровень 1",    {-1, -1, -1, -1}},
        {"wonder from level 0",   "g401", "Чудо уровень 0",      {66700, 69050, 72200, 13200}},
        {"wonder at last level",  "g405", "Чудо уровень 100",    {-2, -2, -2, -2}},
        {"wonder beyond its table", "g40", "Чудо уровень 250",   {-2, -2, -2, -2}},
        {"level beyond the table","g10",  "Склад уровень 25",    {-2, -2, -2, -2}},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CentrePage page;
        page.images[0] = c.image;
        page.areas[0].second = c.title;
        Read(page.text());
        EXPECT_EQ(slot(19).cost, c.cost);
        // Nothing may be computed from a marker. The third case leaves a real lack in slot 19
        // (66700 needed with 200 in stock), and the case after it must clear that.
        if (c.cost[0] < 0) {
            EXPECT_EQ(slot(19).lack, (Quad{0, 0, 0, 0}));
            EXPECT_EQ(slot(19).waitTime, 0);
        }
    }
}

// Even under the title of an unbuilt slot, slot 39 counts as type 16 at level 0. It is therefore
// priced for level 1 and not treated as an empty slot, which would cost nothing.
TEST_F(VillageCentreTest, RallyPointSlotIsAlwaysTypeSixteen) {
    CentrePage page;
    page.areas[20].second = "Стройплощадка";
    Read(page.text());
    EXPECT_EQ(slot(39).gid, 16);
    EXPECT_EQ(slot(39).cost, tables.buildCost[16][1]);
}

// The suffix has to be matched as a whole: 1 gives type 33 but 11 gives 31 and 12 gives 32, so a
// look at the first character would mix them up.
TEST_F(VillageCentreTest, WallClassGivesTheTypeOfSlotForty) {
    struct Case {
        std::string suffix;
        int32_t gid;
    };
    // An unknown class keeps what the slot held before (31 here).
    const Case kCases[] = {{"0", 0}, {"11", 31}, {"12", 32}, {"1", 33}, {"7", 31}, {"", 31}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.suffix);
        // Set again for each case, because the reading before may have changed it: the first case
        // leaves 0 and the third leaves 32.
        state.villages[0].towns[40].gid = 31;
        CentrePage page;
        page.wallClass = c.suffix;
        Read(page.text());
        EXPECT_EQ(slot(40).gid, c.gid);
    }
}

// The page is requested although the result is zero. build.html does hold a cost, as the next test
// shows, but the empty slot 40 of the current village overrides it.
TEST_F(VillageCentreTest, EmptySlotFortyOfTheCurrentVillageFetchesItsPageAndCostsNothing) {
    buildingPage = LoadPage("build.html");
    Read(CentrePage().text());
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].url, "http://127.0.0.1:8080/build.php?id=40");
    EXPECT_EQ(fetches[0].referer, "http://127.0.0.1:8080/dorf2.php");
    EXPECT_EQ(slot(40).cost, (Quad{0, 0, 0, 0}));
    EXPECT_EQ(slot(40).lack, (Quad{0, 0, 0, 0}));
}

// The village being read and the village that decides are different here: slot 40 of village 1 is
// empty, yet the fetched cost counts because of what stands in village 0.
TEST_F(VillageCentreTest, EmptySlotFortyOfAnotherVillageTakesTheFetchedCost) {
    // Slot 40 of the current village holds a building, so the fetched page is read.
    state.currentVillage = 0;
    state.villages[0].towns[40].gid = 33;
    buildingPage = LoadPage("build.html");
    Read(CentrePage().text(), 1);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(slot(40, 1).cost, (Quad{1250, 1590, 890, 400}));
}

TEST_F(VillageCentreTest, FailedOrMissingFetchGivesTheSameZeroCost) {
    fetch = nullptr;
    // A leftover cost, so that the zeros below prove the slot was written and not merely left
    // alone.
    state.villages[0].towns[40].cost = {5, 5, 5, 5};
    Read(CentrePage().text());
    EXPECT_EQ(slot(40).cost, (Quad{0, 0, 0, 0}));
}

// A number that names no slot is passed over, unlike text that is no number, which throws. Slots
// 19 and 20 lose their own links here and stay untitled. Slot 21 must still get the third image:
// pairing images with accepted links alone would give it the first one, iso, and type 0.
TEST_F(VillageCentreTest, AreasOutsideTheSlotsAreSkippedAndTheWalkGoesOn) {
    CentrePage page;
    page.areas[0] = {"99", "Чужое уровень 5"};
    page.areas[1] = {"-5", "Чужое уровень 6"};
    page.areas[2].second = "Склад уровень 2";
    page.images[2] = "g10";
    Read(page.text());
    EXPECT_EQ(slot(19).title, "");
    EXPECT_EQ(slot(20).title, "");
    EXPECT_EQ(slot(21).title, "Склад уровень 2");
    EXPECT_EQ(slot(21).gid, 10);
    for (int s = 0; s < 19; ++s) {
        EXPECT_EQ(slot(s).title, "") << s;
    }
}

// The whole id must be an integer that fits its type, so trailing letters, too many digits and an
// empty id throw alike. The reading is not undone: slots before the bad link keep their new values
// and later ones their old, so a caller that catches the error holds a partly updated village.
TEST_F(VillageCentreTest, LinkThatIsNoIntegerEndsTheReading) {
    for (const char* id : {"abc", "20x", "99999999999", ""}) {
        SCOPED_TRACE(id);
        CentrePage page;
        page.areas[1].first = id;
        state.villages[0].towns[21].title = "старое";
        EXPECT_THROW(Read(page.text()), ConversionError);
        EXPECT_EQ(slot(19).title, "Стройплощадка");  // written before the bad link
        EXPECT_EQ(slot(21).title, "старое");         // never reached
    }
}

TEST_F(VillageCentreTest, PageCutBeforeItsLastAreaEndsInConversionError) {
    const std::string page = LoadPage("dorf2.html");
    // The closing quote and the space are part of the needle, so the limit lies just past the
    // complete last link. From there on the reading must not throw, whatever else is cut off.
    const std::string lastLink = "build.php?id=40\" ";
    const std::size_t lastArea = page.find(lastLink);
    ASSERT_NE(lastArea, std::string::npos);
    for (std::size_t length = 0; length < page.size(); length += 13) {
        SCOPED_TRACE(length);
        if (length < lastArea + lastLink.size()) {
            EXPECT_THROW(Read(page.substr(0, length)), ConversionError);
        } else {
            EXPECT_NO_THROW(Read(page.substr(0, length)));
        }
    }
}

TEST(ReadNewBuildings, OneRowPerHeadingWithItsCostLackAndWait) {
    GameState state;
    state.villages.resize(1);
    for (int k = 0; k < 4; ++k) {
        state.villages[0].resources[k] = {10, 150, 800, 150};
    }
    const std::vector<NewBuildingRow> rows =
        ReadNewBuildings(state, 0, LoadPage("build-gid0.html"), UnusedLog());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].row, 1);
    EXPECT_EQ(rows[0].name, "Кузница оружия");
    EXPECT_EQ(rows[0].cost, (Quad{170, 200, 380, 130}));
    EXPECT_EQ(rows[0].lack, (Quad{20, 50, 230, 0}));
    // The largest lack decides the wait: 380 needed with 150 in stock lacks 230, which at 10 an
    // hour takes 23 hours, given in days.
    EXPECT_DOUBLE_EQ(rows[0].waitTime, 23.0 / 24);
    EXPECT_EQ(rows[1].row, 2);
    EXPECT_EQ(rows[1].name, "Кузница доспехов");
    EXPECT_EQ(rows[1].cost, (Quad{130, 210, 410, 130}));
    EXPECT_EQ(rows[2].row, 3);
    EXPECT_EQ(rows[2].name, "Тайник");
    EXPECT_EQ(rows[2].cost, (Quad{40, 50, 30, 10}));
    EXPECT_EQ(rows[2].lack, (Quad{0, 0, 0, 0}));
    EXPECT_EQ(rows[2].waitTime, 0);
}

// The row numbers 1 to 3 could be mistaken for slot numbers. Looking those slots up would bring in
// the rule that an empty slot costs nothing and turn these prices into zeros.
TEST(ReadNewBuildings, EntryNumberNamesNoSlotOfTheVillage) {
    // Fresh records: every slot of the current village is empty, yet each entry keeps its own cost.
    GameState state;
    state.villages.resize(1);
    const std::vector<NewBuildingRow> rows =
        ReadNewBuildings(state, 0, LoadPage("build-gid0.html"), UnusedLog());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cost, (Quad{170, 200, 380, 130}));
    EXPECT_EQ(rows[2].cost, (Quad{40, 50, 30, 10}));
}

// The first row is made whether or not a heading is found, so a caller cannot tell an empty list
// by its size and has to look at the name. An entry without a price has -1 in the first place and
// zeros after it.
TEST(ReadNewBuildings, PageWithoutHeadingsStillGivesOneRow) {
    GameState state;
    state.villages.resize(1);
    const std::vector<NewBuildingRow> rows =
        ReadNewBuildings(state, 0, "<p>Нельзя построить</p>", UnusedLog());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row, 1);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].cost, (Quad{-1, 0, 0, 0}));
}

// An unclosed heading yields no second row, and an empty one stops the walk, so the third heading
// of that page is not reached.
TEST(ReadNewBuildings, HostileHeadingsEndTheList) {
    struct Case {
        const char* name;
        std::string page;
        std::size_t rows;
    };
    const Case kCases[] = {
        {"unclosed heading", "<h2>Склад<h2>Амбар", 1},
        {"empty heading ends the list", "<h2>Склад</h2><h2></h2><h2>Амбар</h2>", 1},
        {"heading without table", "<h2>Склад</h2><h2>Амбар</h2>", 2},
    };
    GameState state;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadNewBuildings(state, 0, c.page, UnusedLog()).size(), c.rows);
    }
}

TEST(ReadNewBuildings, EachEntryTakesOnlyItsOwnCost) {
    // An entry without a cost table (the game lists buildings it cannot price yet) stays unpriced;
    // it never takes the cost of the entry after it.
    const std::string table =
        "<table class=\"f10\"><tr><td><img class=\"res\" src=\"img/un/r/1.gif\">10|"
        "<img class=\"res\" src=\"img/un/r/2.gif\">20|<img class=\"res\" src=\"img/un/r/3.gif\">30|"
        "<img class=\"res\" src=\"img/un/r/4.gif\">40|</td></tr></table>";
    GameState state;
    state.villages.resize(1);
    EventLog log(testClock);
    const std::vector<NewBuildingRow> rows =
        ReadNewBuildings(state, 0, "<h2>Тайник</h2><p>Нет данных</p><h2>Склад</h2>" + table, log);
    // The table stands after the second heading, so the search for the first entry's cost has to
    // stop at that heading.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cost, (Quad{-1, 0, 0, 0}));
    EXPECT_EQ(rows[1].cost, (Quad{10, 20, 30, 40}));
}

// The five headings beyond the cap bring a single log line between them. The test has its own log,
// since the count of lines would be off if other readings wrote to it.
TEST(ReadNewBuildings, AListLongerThanTheCapIsCutWithOneLogLine) {
    std::string page;
    for (std::size_t k = 0; k < kNewBuildingsCap + 5; ++k) {
        page += "<h2>Здание " + std::to_string(k + 1) + "</h2>";
    }
    GameState state;
    state.villages.resize(1);
    EventLog log(testClock);
    const std::vector<NewBuildingRow> rows = ReadNewBuildings(state, 0, page, log);
    ASSERT_EQ(rows.size(), kNewBuildingsCap);
    EXPECT_EQ(rows.back().name, "Здание " + std::to_string(kNewBuildingsCap));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Список новых зданий длиннее " + std::to_string(kNewBuildingsCap)),
              std::string::npos)
        << log.lines()[0];
}
