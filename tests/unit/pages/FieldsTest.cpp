/*
 * Checks how a resource page becomes the field entries of a village, and how a building page
 * becomes a cost, a lack and a waiting time. FieldsTest cases hand pages to ReadResourceFields
 * through Read and inspect village 0; BuildCostTest cases hand pages to ReadBuildCost; the
 * ComputeLack cases work on plain numbers. Amounts run in the order wood, clay, iron, crop, and
 * waiting times are in days, so hours appear divided by 24. A cost of -2 marks a fully built
 * field, a first amount of -1 a page without a readable cost.
 */
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/Fields.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"

using namespace velmo::util;
using velmo::pages::ComputeLack;
using velmo::pages::ReadBuildCost;
using velmo::pages::ReadBuildCostAndLack;
using velmo::pages::ReadResourceFields;

namespace {

using Area = std::pair<std::string, std::string>;  // link id text, title

// A resource page with the given map areas and the village type text after them.
std::string FieldsPage(const std::vector<Area>& areas, const std::string& type) {
    std::string page = "<div class=\"dname\"><h1>Деревня</h1></div>\n<map name=\"rx\">\n";
    for (const Area& a : areas) {
        // The id is pasted in as text, so a test can also give slot numbers such as -5 or
        // 99999999999, the latter too large for a 32-bit integer.
        page += "<area href=\"build.php?id=" + a.first + "\" coords=\"1,2,28\" shape=\"circle\" title=\"" +
                a.second + "\">\n";
    }
    page += "</map>\n";
    // An empty type leaves the element out altogether, which is a different input from an element
    // with an unknown type such as f9.
    if (!type.empty()) {
        page += "<div id=\"f" + type + "\"></div>\n";
    }
    return page;
}

// Eighteen fields, all at `level`, named after nothing in particular.
std::vector<Area> EighteenFields(int level) {
    std::vector<Area> areas;
    for (int k = 1; k <= 18; ++k) {
        // The word in front of the level names no resource, so a kind found by a test has to come
        // from the village type and the slot number.
        areas.emplace_back(std::to_string(k), "Поле уровень " + std::to_string(level));
    }
    return areas;
}

// Gives each test its own state, clock and log. Members are built in the order they are declared,
// so clock has to stay above log, which is constructed from it.
class FieldsTest : public ::testing::Test {
protected:
    FieldsTest() {
        state.villages.resize(2);
        state.villageCount = 2;
        // Stocks 30 120 50 0, each produced at 10 per hour.
        const int32_t stocks[4] = {30, 120, 50, 0};
        for (int k = 0; k < 4; ++k) {
            // The values are production per hour, stock, capacity and base stock, in that order.
            // Lacks expected further down are the cost minus these stocks.
            state.villages[0].resources[k] = {10, stocks[k], 800, stocks[k]};
        }
    }

    // The state is kept between calls, so a test that reads several pages sees what the earlier
    // ones left behind unless the new page overwrites it.
    void Read(const std::string& page, int v = 0) { ReadResourceFields(state, v, page, tables, log); }

    const CostTables tables = FillCostTables();
    ManualClock clock{40000};
    EventLog log{clock};
    GameState state;
};

}  // namespace

TEST_F(FieldsTest, ReadsTheEighteenFieldsOfTheResourcePage) {
    Read(LoadPage("dorf1.html"));
    // Index 0 is padding in both tables, because field numbers on the page start at 1.
    const int levels[19] = {0, 3, 2, 2, 1, 2, 1, 0, 3, 2, 1, 1, 0, 2, 1, 4, 2, 0, 1};
    const int gids[19] = {0, 1, 4, 1, 3, 2, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2};  // village type 3
    const auto& towns = state.villages[0].towns;
    for (int k = 1; k <= 18; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(towns[k].id, k);
        EXPECT_EQ(towns[k].level, levels[k]);
        EXPECT_EQ(towns[k].gid, gids[k]);
        // The stored cost is that of the next level, hence the + 1: field 14 stands at level 1 and
        // shows the price of level 2.
        EXPECT_EQ(towns[k].cost, tables.buildCost[gids[k]][levels[k] + 1]);
    }
    EXPECT_EQ(towns[1].title, "Лесопилка уровень 3");
    EXPECT_EQ(towns[7].cost, (Quad{100, 80, 30, 60}));    // iron mine from level 0
    EXPECT_EQ(towns[12].cost, (Quad{70, 90, 70, 20}));    // cropland from level 0
    EXPECT_EQ(towns[14].cost, (Quad{65, 165, 85, 100}));  // woodcutter from level 1
    // Cost minus stock for each resource: 65 - 30, 165 - 120, 85 - 50 and 100 - 0.
    EXPECT_EQ(towns[14].lack, (Quad{35, 45, 35, 100}));
    // The slowest resource decides: 100 crop at 10 per hour take 10 hours, longer than the 4.5
    // hours for the clay.
    EXPECT_DOUBLE_EQ(towns[14].waitTime, 10.0 / 24);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FieldsTest, VillageTypeSixHasFifteenCropFields) {
    Read(FieldsPage(EighteenFields(0), "6"));
    for (int k = 1; k <= 18; ++k) {
        SCOPED_TRACE(k);
        // Only fields 3, 4 and 16 differ, one each of wood, iron and clay; the other fifteen are
        // cropland.
        const int expected = k == 3 ? 1 : k == 4 ? 3 : k == 16 ? 2 : 4;
        EXPECT_EQ(state.villages[0].towns[k].gid, expected);
    }
}

// Level 0 costs 40 100 50 60 against stocks of 30 120 50 0, which lacks 10 wood and 60 crop; the
// crop takes 6 hours, or 0.25 days. At level 18 the clay decides, with 1020575 missing at 10 per
// hour. Level 19 has no next price, so it gets the -2 marker with no lack and no wait.
TEST_F(FieldsTest, WoodFieldCostLackAndWaitByLevel) {
    struct Case {
        const char* name;
        std::string title;
        Quad cost;
        Quad lack;
        double waitTime;
    };
    // clang-format off
    const Case kCases[] = {
        {"level 0",    "Лесопилка уровень 0",  {40, 100, 50, 60},               {10, 0, 0, 60},     0.25},
        {"level 18",   "Лесопилка уровень 18", {408280, 1020695, 510350, 612420},
                                               {408250, 1020575, 510300, 612420}, 102057.5 / 24},
        {"last level", "Лесопилка уровень 19", {-2, -2, -2, -2},                {0, 0, 0, 0},       0},
        {"beyond",     "Лесопилка уровень 40", {-2, -2, -2, -2},                {0, 0, 0, 0},       0},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Area> areas = EighteenFields(0);
        areas[0].second = c.title;  // field 1 of type 3 is wood
        // The state is shared by the cases, so the two rows with the -2 marker also show that the
        // large lack and wait of the level 18 row are cleared.
        Read(FieldsPage(areas, "3"));
        const town& field = state.villages[0].towns[1];
        EXPECT_EQ(field.gid, 1);
        EXPECT_EQ(field.cost, c.cost);
        EXPECT_EQ(field.lack, c.lack);
        EXPECT_DOUBLE_EQ(field.waitTime, c.waitTime);
    }
}

// One more than this level does not fit in 32 bits, so the limit has to be tested without first
// computing level + 1 in that type.
TEST_F(FieldsTest, LevelAtTheLargestNumberCountsAsFullyBuilt) {
    std::vector<Area> areas = EighteenFields(0);
    areas[0].second = "Лесопилка уровень 2147483647";
    Read(FieldsPage(areas, "3"));
    EXPECT_EQ(state.villages[0].towns[1].cost, (Quad{-2, -2, -2, -2}));
}

TEST_F(FieldsTest, UnknownVillageTypeLogsAndKeepsEarlierKindsAndCosts) {
    // The three types stand for a page without the type element, a number without a field layout
    // and a negative number.
    for (const char* type : {"", "9", "-1"}) {
        SCOPED_TRACE(type);
        town& field = state.villages[0].towns[5];
        // Set again in each round, so that the values found after Read are known to be kept and
        // not left from a previous check.
        field.gid = 2;
        field.cost = {80, 40, 80, 50};
        field.waitTime = 0.5;
        log.Clear();
        Read(FieldsPage(EighteenFields(7), type));
        // One line for the page, not one for each of its eighteen fields.
        ASSERT_EQ(log.lines().size(), 1u);
        // Only the end is compared, because the line begins with text of the log's own before the
        // arrows.
        EXPECT_TRUE(log.lines()[0].ends_with(" >>> Тип деревни не определен")) << log.lines()[0];
        // Title and level come straight from the page and are updated even so; kind, cost and wait
        // depend on the village type and stay as they were.
        EXPECT_EQ(field.title, "Поле уровень 7");
        EXPECT_EQ(field.level, 7);
        EXPECT_EQ(field.gid, 2);
        EXPECT_EQ(field.cost, (Quad{80, 40, 80, 50}));
        EXPECT_EQ(field.waitTime, 0.5);
    }
}

// A slot number outside the table must not be used as an index, yet it must not end the walk
// either: the valid field 2 comes last and is still read.
TEST_F(FieldsTest, SlotNumbersOutsideTheTableAreSkippedAndTheWalkGoesOn) {
    const std::vector<Area> areas = {
        {"99", "Чужое уровень 5"}, {"-5", "Чужое уровень 6"}, {"2", "Ферма уровень 3"}};
    Read(FieldsPage(areas, "3"));
    const auto& towns = state.villages[0].towns;
    EXPECT_EQ(towns[2].title, "Ферма уровень 3");
    EXPECT_EQ(towns[2].level, 3);
    // Slot 0 is included, so a rejected number that was clamped into the table would show up here.
    for (int k = 0; k < kSlotCount; ++k) {
        if (k != 2) {
            EXPECT_EQ(towns[k].title, "") << k;
        }
    }
}

TEST_F(FieldsTest, NumbersThatAreNoNumbersRaiseConversionError) {
    // A slot number that does not fit in 32 bits raises the error, whereas 99 in the test above is
    // a proper number and is merely skipped.
    EXPECT_THROW(Read(FieldsPage({{"99999999999", "x"}}, "3")), ConversionError);
    // Here the level is at fault: a minus sign between two digits does not make a number.
    EXPECT_THROW(Read(FieldsPage({{"1", "уровень 1-2"}}, "3")), ConversionError);
}

// Fourteen characters reach through the first two letters of build.php, so what is left of the
// first link begins with ild.php.
TEST_F(FieldsTest, WithoutTheMapTheFirstFourteenCharactersAreSkipped) {
    // The first link starts inside the skipped characters, so only the second is read.
    const std::string page =
        "<area href=\"build.php?id=1\" title=\"Лесопилка уровень 1\">"
        "<area href=\"build.php?id=2\" title=\"Ферма уровень 4\">";
    Read(page);
    EXPECT_EQ(state.villages[0].towns[1].title, "");
    EXPECT_EQ(state.villages[0].towns[2].title, "Ферма уровень 4");
}

TEST_F(FieldsTest, TruncatedPagesNeverReadPastTheirEnd) {
    const std::string page = LoadPage("dorf1.html");
    // Steps of 11 bytes cut the page at many kinds of places: inside tags, numbers and two-byte
    // Cyrillic letters. Length 0 covers the empty page.
    for (std::size_t length = 0; length < page.size(); length += 11) {
        EXPECT_NO_THROW(Read(page.substr(0, length))) << length;
    }
}

// Village 1 is the current one and has a building in slot 20 only, so slot 21 serves as the empty
// slot. Village 0 exists as well, to show which of the two a function looks at.
class BuildCostTest : public ::testing::Test {
protected:
    BuildCostTest() {
        state.villages.resize(2);
        state.currentVillage = 1;
        state.villages[1].towns[20].gid = 10;
    }
    GameState state;
};

TEST_F(BuildCostTest, ReadsTheAmountsAfterTheResourceIcons) {
    Quad cost{};
    ReadBuildCost(state, 0, LoadPage("build.html"), cost);
    EXPECT_EQ(cost, (Quad{1250, 1590, 890, 400}));
    ReadBuildCost(state, 20, LoadPage("build.html"), cost);
    EXPECT_EQ(cost, (Quad{1250, 1590, 890, 400}));
}

TEST_F(BuildCostTest, EmptySlotOfTheCurrentVillageCostsNothingWithoutReading) {
    Quad cost{};
    // The page does state a cost of 1250 1590 890 400, so the zeros show that the empty slot was
    // decided from the state.
    ReadBuildCost(state, 21, LoadPage("build.html"), cost);
    EXPECT_EQ(cost, (Quad{0, 0, 0, 0}));
    // Slot 0 is no slot: the page is always read, though towns[0] holds no building.
    ReadBuildCost(state, 0, LoadPage("build.html"), cost);
    EXPECT_EQ(cost, (Quad{1250, 1590, 890, 400}));
}

// In the first row the iron amount is 0, so the cost is not taken as complete: the -1 replaces the
// 120 wood while the other three amounts stay as read. Without icons the amounts are 0 behind the
// marker. The last three rows do state a full cost; slots 41 and -1 must not be looked up in the
// town table, so the page decides.
TEST_F(BuildCostTest, PagesThatStateNoFullCostGiveTheUnreadableMarker) {
    // Ends inside the src attribute, so each row has to go on with the path of its first icon.
    const std::string table = "<table class=\"f10\"><tr><td><img class=\"res\" src=\"";
    struct Case {
        const char* name;
        int slot;
        std::string page;
        Quad cost;
    };
    // clang-format off
    const Case kCases[] = {
        {"no iron", 0, table + "img/un/r/1.gif\">120 | <img src=\"img/un/r/2.gif\">200 | "
                               "<img src=\"img/un/r/3.gif\">0 | <img src=\"img/un/r/4.gif\">80 |",
         {-1, 200, 0, 80}},
        {"no icons", 0, "<p>Здание отстроено полностью</p>", {-1, 0, 0, 0}},
        {"empty page", 0, "", {-1, 0, 0, 0}},
        {"icons before the table do not count", 0,
         "<img src=\"img/un/r/1.gif\">9 | " + table + "img/un/r/1.gif\">120 | <img src=\"img/un/r/2.gif\">2 | "
                                                      "<img src=\"img/un/r/3.gif\">3 | <img src=\"img/un/r/4.gif\">4 |",
         {120, 2, 3, 4}},
        {"slot beyond the table reads the page", 41, "<img src=\"img/un/r/1.gif\">1 | "
         "<img src=\"img/un/r/2.gif\">2 | <img src=\"img/un/r/3.gif\">3 | <img src=\"img/un/r/4.gif\">4 |",
         {1, 2, 3, 4}},
        {"negative slot reads the page", -1, "<img src=\"img/un/r/1.gif\">1 | "
         "<img src=\"img/un/r/2.gif\">2 | <img src=\"img/un/r/3.gif\">3 | <img src=\"img/un/r/4.gif\">4 |",
         {1, 2, 3, 4}},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // None of the rows expects a 7, so an amount that was not written would be noticed.
        Quad cost{7, 7, 7, 7};
        ReadBuildCost(state, c.slot, c.page, cost);
        EXPECT_EQ(cost, c.cost);
    }
}

TEST_F(BuildCostTest, CurrentVillageOutsideTheTableReadsThePage) {
    // Only two villages exist, so slot 21 cannot be looked up; the page is read, although the same
    // slot costs nothing when village 1 is current.
    state.currentVillage = 5;
    Quad cost{};
    ReadBuildCost(state, 21, LoadPage("build.html"), cost);
    EXPECT_EQ(cost, (Quad{1250, 1590, 890, 400}));
}

// A lack is cost minus stock but not below 0, and the wait is the longest lack divided by
// production. For 300 wood at 10 per hour that is 30 hours, or 1.25 days. Negative markers lack
// nothing. Production of 0 or less gives kWaitNever only where something is lacking. In the last
// row the difference is 4294967295, so the lack stops at the largest 32-bit number, which at the
// same production takes one hour.
TEST(ComputeLack, LackAndWaitPerResource) {
    struct Case {
        const char* name;
        Quad cost;
        Quad stock;
        Quad perHour;
        Quad lack;
        double waitTime;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // clang-format off
    const Case kCases[] = {
        {"lacking wood and crop",   {40, 100, 50, 60},   {30, 120, 50, 0},  {10, 10, 10, 10}, {10, 0, 0, 60}, 0.25},
        {"thirty hours",            {300, 0, 0, 0},      {0, 0, 0, 0},      {10, 10, 10, 10}, {300, 0, 0, 0}, 1.25},
        {"all covered",             {10, 10, 10, 10},    {50, 50, 50, 50},  {0, 0, 0, 0},     {0, 0, 0, 0},   0},
        {"fully built marker",      {-2, -2, -2, -2},    {0, 0, 0, 0},      {0, 0, 0, 0},     {0, 0, 0, 0},   0},
        {"unreadable marker",       {-1, 200, 0, 80},    {0, 100, 0, 100},  {10, 10, 10, 10}, {0, 100, 0, 0}, 10.0 / 24},
        {"empty slot",              {0, 0, 0, 0},        {0, 0, 0, 0},      {-5, 0, 0, 0},    {0, 0, 0, 0},   0},
        {"no production",           {100, 0, 0, 0},      {0, 0, 0, 0},      {0, 10, 10, 10},  {100, 0, 0, 0}, kWaitNever},
        {"falling production",      {0, 0, 0, 100},      {0, 0, 0, 0},      {10, 10, 10, -15},{0, 0, 0, 100}, kWaitNever},
        {"lack 0, no production",   {100, 0, 0, 0},      {100, 0, 0, 0},    {0, 0, 0, 0},     {0, 0, 0, 0},   0},
        {"no wrap on huge numbers", {kMax, 0, 0, 0},     {kMin, 0, 0, 0},   {kMax, 0, 0, 0},  {kMax, 0, 0, 0}, 1.0 / 24},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<resource, 4> res{};
        for (int k = 0; k < 4; ++k) {
            res[k].stock = c.stock[k];
            res[k].perHour = c.perHour[k];
        }
        // Neither the nines nor the -1 are expected by a row, so both results must be written even
        // when nothing is lacking.
        Quad lack{9, 9, 9, 9};
        double waitTime = -1;
        ComputeLack(res, c.cost, lack, waitTime);
        EXPECT_EQ(lack, c.lack);
        EXPECT_DOUBLE_EQ(waitTime, c.waitTime);
    }
}

TEST(ComputeLack, NoProductionShowsAsNoGrowth) {
    std::array<resource, 4> res{};
    Quad lack{};
    double waitTime = 0;
    ComputeLack(res, {100, 0, 0, 0}, lack, waitTime);
    // Ties the value ComputeLack returns for a resource without production to the wording shown
    // for it.
    EXPECT_EQ(WaitText(waitTime), "нет прироста");
}

TEST(ComputeLack, UsesTheResourcesOfTheGivenVillage) {
    GameState state;
    state.villages.resize(2);
    // Only village 1 produces wood, 10 per hour from an empty stock, so 20 wood take 2 hours.
    state.villages[1].resources[0] = {10, 0, 800, 0};
    Quad lack{};
    double waitTime = 0;
    ComputeLack(state, 1, {20, 0, 0, 0}, lack, waitTime);
    EXPECT_EQ(lack, (Quad{20, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(waitTime, 2.0 / 24);
    // Village 0 has no production at all.
    ComputeLack(state, 0, {20, 0, 0, 0}, lack, waitTime);
    EXPECT_EQ(waitTime, kWaitNever);
}

TEST_F(BuildCostTest, ReadBuildCostAndLackComputesTheLackOfTheCostJustRead) {
    // The page asks for 1250 wood, of which 250 are in stock; the missing 1000 take one hour at
    // 1000 per hour. The other stocks of 2000 cover the rest of the cost.
    state.villages[0].resources[0] = {1000, 250, 8000, 250};
    for (int k = 1; k < 4; ++k) {
        state.villages[0].resources[k] = {100, 2000, 8000, 2000};
    }
    Quad cost{};
    Quad lack{};
    double waitTime = 0;
    // The stocks used are those of village 0 although the fixture's current village is 1, and slot
    // 0 makes sure that the page is read.
    ReadBuildCostAndLack(state, 0, 0, LoadPage("build.html"), cost, lack, waitTime);
    EXPECT_EQ(cost, (Quad{1250, 1590, 890, 400}));
    EXPECT_EQ(lack, (Quad{1000, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(waitTime, 1.0 / 24);
}
