// The game's rules, on the game state directly with a clock the tests move.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "sim/Game.h"
#include "sim/GameData.h"

using velmo::util::Quad;

namespace {

// SetUp runs before each test on a new fixture object, so no test sees the stock, queue or clock
// another one left behind. The village ids used below, 101 and 205, come from the sample loaded
// here.
class GameRules : public ::testing::Test {
protected:
    void SetUp() override { LoadSample("demo.json", game, account); }

    sim::GameVillage& Village(int id) { return VillageById(game, id); }

    // Asks for far more than any storage holds and relies on SetStock to cut it down to the
    // village's capacity, which the assertion confirms for the first resource. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    void Rich(int id) {
        sim::GameVillage& v = Village(id);
        game.SetStock(id, {1e9, 1e9, 1e9, 1e9});
        ASSERT_EQ(v.stock[0], game.capacity(v));
    }

    sim::Game game;
    sim::Account account;
};

TEST(GameClock, FrozenStandsStillAdvancesOnDemandAndRunsOnFromItsReading) {
    sim::GameClock clock;
    clock.Freeze();
    const double frozen = clock.now();
    // Exact equality is fair here because a frozen clock returns the same reading however much
    // real time passes between the calls.
    EXPECT_EQ(clock.now(), frozen);
    clock.Advance(3600);
    EXPECT_EQ(clock.now(), frozen + 3600);
    clock.Run();
    // Once running, the clock follows real time again, so only a range can be checked: not before
    // the advanced reading, and less than a minute past it.
    EXPECT_GE(clock.now(), frozen + 3600);
    EXPECT_LT(clock.now(), frozen + 3600 + 60);
}

TEST_F(GameRules, ProductionAccruesWithTheClockAndStaysWithinStorage) {
    struct Case {
        const char* name;
        double start;
        double hours;
        int upkeep;
    };
    const Case kCases[] = {
        {"an hour from empty", 0, 1, 10},
        {"half an hour", 100, 0.5, 10},
        {"long enough to fill the storage", 0, 100, 10},
        {"crop falls but never below zero", 50, 10, 100000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The game is not reloaded between cases, so each one sets upkeep, queue and stock itself
        // before it measures anything.
        sim::GameVillage& v = Village(205);
        v.upkeep = c.upkeep;
        v.constructions.clear();  // a field finished halfway would change the rates
        game.SetStock(205, {c.start, c.start, c.start, c.start});
        // Read after the upkeep is set and before the clock moves; with no construction pending,
        // this rate holds for the whole interval.
        const std::array<int, 4> rate = game.production(v);
        game.AdvanceClock(c.hours * 3600);
        for (int k = 0; k < 4; ++k) {
            // Index 3 is crop, which has a capacity of its own; the other three share one.
            const double cap = k == 3 ? game.cropCapacity(v) : game.capacity(v);
            // From 100 with a rate of 30, half an hour gives 115. A sum above the capacity ends at
            // the capacity, and a negative one, as with the huge upkeep, ends at 0.
            const double expected = std::clamp(c.start + rate[k] * c.hours, 0.0, cap);
            EXPECT_NEAR(v.stock[k], expected, 1e-6) << k;
        }
    }
}

TEST_F(GameRules, ConstructionConsumesItsCostAndRaisesTheLevelWhenItsTimeIsOver) {
    Rich(101);
    sim::GameVillage& v = Village(101);
    const std::array<double, 4> before = v.stock;
    // Taken before the start: the price of level 4 for whatever type stands on slot 1. The next
    // assertion makes sure that 4 really is the next level.
    const Quad cost = sim::LevelCost(v.gidAt(1), 4);
    ASSERT_EQ(v.level[1], 3);
    ASSERT_TRUE(game.StartConstruction(v, 1, 0, game.checkCode(v))) << game.lastRefusal;
    // Compared exactly, which works because no game time passes between the copy of the stock and
    // the start, so no production slips in.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v.stock[k], before[k] - cost[k]);
    }
    const double duration = v.constructions.at(0).endTime - game.now();
    EXPECT_EQ(duration, game.ConstructionTime(v, v.gidAt(1), 4));
    // Pins the boundary: one second before the end the level is still 3, and it rises as soon as
    // the clock reaches endTime, not a moment later.
    game.AdvanceClock(duration - 1);
    EXPECT_EQ(v.level[1], 3);
    game.AdvanceClock(1);
    EXPECT_EQ(v.level[1], 4);
    EXPECT_TRUE(v.constructions.empty());
}

TEST_F(GameRules, FieldFinishedHalfwayProducesAtItsNewLevelFromThen) {
    sim::GameVillage& v = Village(205);
    v.upkeep = 0;
    const int slot = 3;  // wood in a village of type 6
    ASSERT_EQ(sim::FieldResource(v.gidAt(slot)), 0);
    const Quad cost = sim::LevelCost(1, v.level[slot] + 1);
    v.constructions.clear();
    // The stock is exactly the price, so the start leaves nothing over and whatever is there at
    // the end was produced during the test.
    game.SetStock(205, {double(cost[0]), double(cost[1]), double(cost[2]), double(cost[3])});
    const int before = game.production(v)[0];
    ASSERT_TRUE(game.StartConstruction(v, slot, 0, game.checkCode(v))) << game.lastRefusal;
    // The level does not change until the work is over, so level + 1 still means the level under
    // construction, even though this line comes after the start.
    const double duration = game.ConstructionTime(v, 1, v.level[slot] + 1);
    game.AdvanceClock(duration + 3600);
    const int after = game.production(v)[0];
    EXPECT_GT(after, before);
    // The old rate counts for the building time and the new one for the remaining hour. With rates
    // of 10 and 14 and a duration of 1800 seconds that is 5 + 14 = 19. A single rate over the
    // whole advance would miss it.
    EXPECT_NEAR(v.stock[0], before * duration / 3600 + after, 1e-6);
}

TEST_F(GameRules, BuildersTakeOneConstructionAtATimeOrOneOfEachKindWithTheBonus) {
    struct Case {
        const char* name;
        bool bonus;
        int first;
        int second;
        sim::BuildBlock expected;
    };
    const Case kCases[] = {
        {"no bonus: field, then centre", false, 1, 20, sim::BuildBlock::Busy},
        {"no bonus: centre, then field", false, 20, 1, sim::BuildBlock::Busy},
        {"bonus: field, then centre", true, 1, 20, sim::BuildBlock::None},
        {"bonus: centre, then field", true, 20, 1, sim::BuildBlock::None},
        {"bonus: two fields", true, 1, 5, sim::BuildBlock::Busy},
        {"bonus: two centre buildings", true, 20, 22, sim::BuildBlock::Busy},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reloaded for each case, since the construction started by the previous one would
        // otherwise still occupy the builders.
        LoadSample("demo.json", game, account);
        game.SetRomanBonus(c.bonus);
        Rich(101);
        // Looked up again after each load, so that the reference belongs to the game just loaded.
        sim::GameVillage& v = Village(101);
        ASSERT_TRUE(game.StartConstruction(v, c.first, 0, game.checkCode(v))) << game.lastRefusal;
        // Asked while the first construction is still running. Slots 1 to 18 are fields and those
        // from 19 on belong to the centre, which is what decides between Busy and None when the
        // bonus is on.
        EXPECT_EQ(game.CanBuild(v, c.second), c.expected);
        // StartConstruction has to agree with the answer CanBuild gave for the same slot.
        EXPECT_EQ(game.StartConstruction(v, c.second, 0, game.checkCode(v)),
                  c.expected == sim::BuildBlock::None);
    }
}

TEST_F(GameRules, RefusedConstructionsChangeNothing) {
    sim::GameVillage& v = Village(101);
    game.SetStock(101, {10, 10, 10, 10});
    EXPECT_EQ(game.CanBuild(v, 1), sim::BuildBlock::Lacking);
    EXPECT_FALSE(game.StartConstruction(v, 1, 0, game.checkCode(v)));
    EXPECT_EQ(game.lastRefusal, "Недостаточно ресурсов");
    EXPECT_TRUE(v.constructions.empty());
    EXPECT_EQ(v.stock[0], 10);
    // A lack of resources is an ordinary refusal, told through lastRefusal; formProblems is kept
    // for posts that do not match the form.
    EXPECT_TRUE(game.formProblems.empty());

    // With full storage the price is no longer an obstacle, so the wrong check code alone must
    // cause the next refusal.
    Rich(101);
    EXPECT_FALSE(game.StartConstruction(v, 1, 0, "zzz"));
    ASSERT_EQ(game.formProblems.size(), 1u);
    EXPECT_NE(game.formProblems[0].find("'zzz'"), std::string::npos);
    EXPECT_TRUE(v.constructions.empty());

    v.level[1] = sim::HighestLevel(v.gidAt(1));
    // A third argument asks about putting up that type on the slot; without it the question is
    // about raising what already stands there.
    EXPECT_EQ(game.CanBuild(v, 1), sim::BuildBlock::FullyBuilt);
    EXPECT_EQ(game.CanBuild(v, 21, 15), sim::BuildBlock::NotBuildable);  // one main building only
    EXPECT_EQ(game.CanBuild(v, 21, 31), sim::BuildBlock::NotBuildable);  // walls go on slot 40
    EXPECT_EQ(game.CanBuild(v, 19, 10), sim::BuildBlock::NotBuildable);  // slot 19 holds a building
}

TEST_F(GameRules, NewBuildingGoesUpOnAnEmptyPlaceAndCanBeCancelled) {
    Rich(101);
    sim::GameVillage& v = Village(101);
    const int capacity = game.capacity(v);
    ASSERT_EQ(v.gid[21], 0);
    ASSERT_TRUE(game.StartConstruction(v, 21, sim::kGidWarehouse, game.checkCode(v))) << game.lastRefusal;
    // The type is entered at the start and the level stays 0 until the time is over, so a place
    // under construction already counts as taken.
    EXPECT_EQ(v.gid[21], sim::kGidWarehouse);
    EXPECT_EQ(v.level[21], 0);
    game.AdvanceClock(game.ConstructionTime(v, sim::kGidWarehouse, 1));
    EXPECT_EQ(v.level[21], 1);
    // The new warehouse adds its capacity to what the village had before instead of replacing it.
    EXPECT_EQ(game.capacity(v), capacity + sim::StorageCapacity(1));

    const std::array<double, 4> before = v.stock;
    ASSERT_TRUE(game.StartConstruction(v, 28, 12, game.checkCode(v))) << game.lastRefusal;
    // The warehouse has left the queue by now, so entry 0 is the building just started on slot 28.
    ASSERT_TRUE(game.CancelConstruction(v, v.constructions.at(0).id, game.checkCode(v)));
    EXPECT_EQ(v.gid[28], 0);
    EXPECT_TRUE(v.constructions.empty());
    for (int k = 0; k < 4; ++k) {
        // Cancelling gives back the full price, and the place becomes empty again.
        EXPECT_EQ(v.stock[k], before[k]);
    }
}

TEST_F(GameRules, TroopsLeaveAndComeBackAfterTwiceTheTravelTime) {
    sim::GameVillage& v = Village(101);
    sim::SendRequest request;
    request.troops[0] = "10";
    request.troops[10] = "1";
    request.mission = "4";
    request.x = "20";
    request.y = "-8";
    sim::PendingSend pending;
    // Sending takes two steps: the probe checks the request and fills `pending`, and the
    // confirmation accepts the hidden inputs found there.
    ASSERT_TRUE(game.ProbeSend(v, request, pending)) << game.lastRefusal;
    EXPECT_EQ(v.troops[0], 15);  // the probe moves nothing
    ASSERT_TRUE(game.ConfirmSend(pending.hidden)) << game.lastRefusal;
    EXPECT_EQ(v.troops[0], 5);
    EXPECT_FALSE(v.heroHome);
    ASSERT_EQ(game.movements().size(), 1u);

    // Slowest is the legionnaire (6 fields an hour) over the distance from (12|-7) to (20|-8).
    const double travel = std::ceil(std::hypot(8.0, 1.0) / 6 * 3600);
    // hypot(8, 1) is about 8.062 fields; at 6 an hour that is 4837.35 seconds, rounded up to 4838.
    // The troops are therefore still away after 9675 seconds and home after 9676.
    EXPECT_EQ(pending.travelSeconds, travel);
    game.AdvanceClock(2 * travel - 1);
    EXPECT_EQ(v.troops[0], 5);
    game.AdvanceClock(1);
    EXPECT_EQ(v.troops[0], 15);
    EXPECT_TRUE(v.heroHome);
    EXPECT_TRUE(game.movements().empty());

    // A confirmation is good once.
    EXPECT_FALSE(game.ConfirmSend(pending.hidden));
    EXPECT_EQ(v.troops[0], 15);
    EXPECT_EQ(game.formProblems.size(), 1u);
}

TEST_F(GameRules, FirstFormIsRefusedForMissingTroopsAndBadTargets) {
    struct Case {
        const char* name;
        std::string t1;
        std::string t11;
        std::string x;
        std::string y;
        std::string dname;
        std::string refusal;  // empty: accepted
    };
    // Village 101 lies at (12|-7) and has 15 of the first unit, so 16 is one too many. (0|0) is on
    // the map but has no village, while 401 is off the map.
    const Case kCases[] = {
        {"coordinates of a village", "3", "", "16", "-4", "", ""},
        {"by name", "3", "", "", "", "Осиновка", ""},
        {"another of the player's villages", "3", "", "15", "-10", "", ""},
        {"no troops", "", "", "16", "-4", "", "Войска не выбраны"},
        {"zero troops", "0", "", "16", "-4", "", "Войска не выбраны"},
        {"more than the village has", "16", "", "16", "-4", "", "Недостаточно войск"},
        {"not a number", "x", "", "16", "-4", "", "Неверное количество войск"},
        {"no village there", "3", "", "0", "0", "", "По этим координатам нет деревни"},
        {"outside the map", "3", "", "401", "0", "", "Неверные координаты"},
        {"coordinates not numbers", "3", "", "a", "1", "", "Неверные координаты"},
        {"only x", "3", "", "16", "", "", "Неверные координаты"},
        {"unknown name", "3", "", "", "", "Нигде", "Деревня с таким названием не найдена"},
        {"no target", "3", "", "", "", "", "Цель не задана"},
        {"the village itself", "3", "", "12", "-7", "", "Нельзя отправить войска в эту же деревню"},
        {"the hero where he lives", "", "1", "16", "-4", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::SendRequest request;
        request.troops[0] = c.t1;
        request.troops[10] = c.t11;
        request.mission = "4";
        request.x = c.x;
        request.y = c.y;
        request.dname = c.dname;
        sim::PendingSend pending;
        // The probe moves no troops, so all the cases can share one loaded game.
        EXPECT_EQ(game.ProbeSend(Village(101), request, pending), c.refusal.empty());
        // An accepted probe must also clear the text of an earlier refusal: the last case expects
        // an empty one right after a refused case.
        EXPECT_EQ(game.lastRefusal, c.refusal);
    }
    // The hero of Велесово is not in Новгородок.
    sim::SendRequest hero;
    hero.troops[10] = "1";
    hero.mission = "3";
    hero.x = "16";
    hero.y = "-4";
    sim::PendingSend pending;
    EXPECT_FALSE(game.ProbeSend(Village(205), hero, pending));
    EXPECT_EQ(game.lastRefusal, "Недостаточно войск");
}

TEST_F(GameRules, SpeedScalesProductionConstructionAndTravel) {
    sim::GameVillage& v = Village(101);
    const std::array<int, 4> rate = game.production(v);
    const double build = game.ConstructionTime(v, 1, 4);
    const double travel = game.TravelSeconds(v, 16, -4, {10});
    game.SetSpeed(10);
    for (int k = 0; k < 4; ++k) {
        // Rates are whole numbers, so rounding at normal speed grows tenfold as well: 12.4 held as
        // 12 gives 120 against 124, which the margin of 5 allows.
        EXPECT_NEAR(game.production(v)[k], rate[k] * 10, 5) << k;
    }
    EXPECT_NEAR(game.ConstructionTime(v, 1, 4), build / 10, 1);
    // The target is hypot(4, 3) = 5 fields away. One second of slack covers the rounding of the
    // times.
    EXPECT_NEAR(game.TravelSeconds(v, 16, -4, {10}), travel / 10, 1);
}

}  // namespace
