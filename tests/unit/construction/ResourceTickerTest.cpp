/*
 * Checks how stocks are estimated between two readings of the server. Stock is the base amount at
 * the last reading plus the production since then, and one time stamp in the game state serves all
 * villages. A tick writes the new stock of each counted village and then works out, for each of
 * its slots, what is still lacking and how long it takes to produce it. The tests move a manual
 * clock and compare the results with amounts worked out by hand.
 */
#include <gtest/gtest.h>

#include "construction/ResourceTicker.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Text.h"

using velmo::construction::ExtrapolateStock;
using velmo::construction::TickResources;
using velmo::util::EncodeDateTime;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::Quad;
using velmo::util::resource;
using velmo::util::Village;

namespace {

// Times are in days, so an hour is a twenty-fourth.
constexpr double kHour = 1.0 / 24.0;

// Production is cut to whole units toward zero before it is added: -7 per hour for 0.2 hours is
// -1.4, which counts as -1 and turns 100 into 99. The sum is limited by the capacity above but not
// by zero below, and a clock before the reading takes production away. Thirty years at -1000000
// per hour is far beyond 32 bits, so the result stops at INT32_MIN and does not wrap.
struct StockCase {
    const char* name;
    int32_t baseStock;
    int32_t capacity;
    int32_t perHour;
    double hours;
    int32_t expected;
};

// clang-format off
const StockCase kStockCases[] = {
    {"capped",                         500, 800, 100,  3,    800},
    {"below the cap",                  500, 800, 100,  1.5,  650},
    {"reaches the cap exactly",        500, 800, 100,  3.0,  800},
    {"fraction rounds toward zero",    500, 800, 7,    0.1,  500},
    {"just short of a unit",           500, 800, 7,    1.0 / 7 * 0.999, 500},
    {"one unit",                       500, 800, 7,    1.0 / 7 * 1.001, 501},
    {"falling production",             100, 800, -50,  3,    -50},
    {"falling fraction toward zero",   100, 800, -7,   0.1,  100},
    {"falling, one unit",              100, 800, -7,   0.2,  99},
    {"no production",                  300, 800, 0,    5,    300},
    {"above capacity already",         900, 800, 0,    1,    800},
    {"clock before the reading",       500, 800, 100, -1,    400},
    {"decades of consumption",         100, 800, -1000000, 24 * 365 * 30, INT32_MIN},
    {"decades of production",          100, 800, 1000000, 24 * 365 * 30, 800},
};
// clang-format on

TEST(ExtrapolateStock, AddsWholeUnitsOfProductionUpToTheCapacity) {
    const double stamp = EncodeDateTime(2009, 3, 5, 7, 4, 9);
    for (const StockCase& c : kStockCases) {
        SCOPED_TRACE(c.name);
        // The second value is the current stock. It is 0 here, so the result can only be built on
        // the base stock, the last value.
        resource res{c.perHour, 0, c.capacity, c.baseStock};
        EXPECT_EQ(ExtrapolateStock(res, stamp, stamp + c.hours * kHour), c.expected);
    }
}

TEST(ExtrapolateStock, WholeMinutesOnALateClockCountInFull) {
    // stamp + n minutes is no exact day fraction; 3 minutes at 100 per hour must still be 5, not 4.
    const double stamp = EncodeDateTime(2028, 11, 17, 13, 27, 41);
    // The capacity is far above the 1000 units produced in 600 minutes, so no minute in the loop
    // is affected by it.
    resource res{100, 0, 100000, 0};
    for (int minutes = 1; minutes <= 600; ++minutes) {
        // The expected value uses integer division, which drops the fraction just as the stock
        // does: 7 minutes give 700 / 60 = 11.
        ASSERT_EQ(ExtrapolateStock(res, stamp, stamp + minutes / 1440.0), minutes * 100 / 60) << minutes;
    }
}

// Wood costs 100 more than the base stock and the rest exactly the base, so at the moment of
// reading only wood is lacking, by 100 in every slot.
Village MakeVillage(int32_t base, int32_t perHour) {
    Village v;
    for (resource& r : v.resources) {
        r = resource{perHour, base, 10000, base};
    }
    for (int slot = 1; slot <= 40; ++slot) {
        v.towns[slot].cost = {base + 100, base, base, base};
        v.towns[slot].lack = {-7, -7, -7, -7};  // stale values the tick must replace
        v.towns[slot].waitTime = -7;
    }
    return v;
}

TEST(TickResources, ExtrapolatesEveryVillageFromTheSharedStamp) {
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 0, 0));
    GameState state;
    state.villages = {MakeVillage(100, 60), MakeVillage(200, 60), MakeVillage(300, 60)};
    state.villageCount = 2;  // the third entry is no village of the account
    state.resStamp = clock.now();
    clock.advanceSeconds(3600);
    TickResources(state, clock.now());

    EXPECT_EQ(state.villages[0].resources[0].stock, 160);
    EXPECT_EQ(state.villages[1].resources[3].stock, 260);
    EXPECT_EQ(state.villages[2].resources[0].stock, 300);
    // Slot cost base + 100 wood: 40 lacking at 60 per hour.
    EXPECT_EQ(state.villages[0].towns[40].lack, (Quad{40, 0, 0, 0}));
    // An hour has raised the wood from 100 to 160 against a cost of 200. The missing 40 take 40
    // minutes at 60 per hour.
    EXPECT_DOUBLE_EQ(state.villages[0].towns[1].waitTime, 40.0 / 60 * kHour);
    EXPECT_EQ(state.villages[1].towns[17].lack, (Quad{40, 0, 0, 0}));
    EXPECT_EQ(state.villages[2].towns[1].lack, (Quad{-7, -7, -7, -7}));
    // Slot 0 is no slot and is left alone.
    EXPECT_EQ(state.villages[0].towns[0].lack, (Quad{0, 0, 0, 0}));
}

// The new stamp also applies to village 0, whose base was not read again. Its three earlier hours
// no longer count, so it shows 100 + 60 = 160 and not 100 + 4 * 60 = 340.
TEST(TickResources, ReadingOneVillageRestartsTheElapsedTimeOfAll) {
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 0, 0));
    GameState state;
    state.villages = {MakeVillage(100, 60), MakeVillage(200, 60)};
    state.villageCount = 2;
    state.resStamp = clock.now();
    clock.advanceSeconds(3 * 3600);
    // Village 1 is read again: new base, new stamp for everyone.
    state.villages[1].resources[0].baseStock = 1000;
    state.resStamp = clock.now();
    clock.advanceSeconds(3600);
    TickResources(state, clock.now());
    EXPECT_EQ(state.villages[0].resources[0].stock, 160);
    EXPECT_EQ(state.villages[1].resources[0].stock, 1060);
}

// Each tick counts from the base and the stamp, so repeated ticks do not add up. After 30 minutes
// the stock is 130 and 70 are lacking. After two hours it is 220, above the cost of 200, and both
// lack and wait stop at 0 without turning negative.
TEST(TickResources, LackFallsAsTheStockGrows) {
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 0, 0));
    GameState state;
    state.villages = {MakeVillage(100, 60)};
    state.villageCount = 1;
    state.resStamp = clock.now();
    TickResources(state, clock.now());
    EXPECT_EQ(state.villages[0].towns[5].lack[0], 100);
    clock.advanceSeconds(30 * 60);
    TickResources(state, clock.now());
    EXPECT_EQ(state.villages[0].towns[5].lack[0], 70);
    clock.advanceSeconds(90 * 60);
    TickResources(state, clock.now());
    EXPECT_EQ(state.villages[0].towns[5].lack[0], 0);
    EXPECT_EQ(state.villages[0].towns[5].waitTime, 0);
}

}  // namespace
