// The server's pages read by the program's own readers give back the state the server holds.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "pages/Construction.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "sim/Pages.h"
#include "troops/TroopFields.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"

using namespace velmo::util;
using namespace velmo::pages;
using namespace velmo::troops;

namespace {

// Holds both sides of the comparison: `game` is what the server knows, `state` is what the
// program's readers have filled in from the pages. Tests change the game, render a page, read it
// and compare the two.
class ReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSample("demo.json", game, account);
        // The readers write into existing entries by index, so the list has to have its full size
        // before the first read.
        state.villageCount = static_cast<int>(game.allVillages().size());
        state.villages.resize(game.allVillages().size());
        state.baseUrl = "http://game/";
        state.buildUrl = state.baseUrl + "build.php?id=";
        state.dorf2Url = state.baseUrl + "dorf2.php";
    }

    // Makes village `index` current on both sides, as a switch would.
    const sim::GameVillage& Select(int index) {
        const int id = game.allVillages()[index].id;
        // The server knows a village by its id, the program by its position in the list; both have
        // to be set or the page and the entry it is read into would belong to different villages.
        game.SelectVillage(id);
        state.currentVillage = index;
        return game.current();
    }

    // Reads one village completely, the resource page first and the centre after it. The ASSERT
    // ends only this helper, so after a failed read the calling test still goes on to its
    // comparisons.
    void ReadVillage(int index) {
        const sim::GameVillage& v = Select(index);
        const std::string dorf1 = sim::ResourcePage(game);
        ASSERT_TRUE(ReadResources(dorf1, state.villages[index].resources, state.resStamp, clock));
        ReadResourceFields(state, index, dorf1, tables, log);
        // Takes the place of a download. The centre reader is expected to ask for slot 40 and
        // nothing else; any other address fails the test, though the page of slot 40 is still
        // returned.
        const PageFetch fetch = [this](const std::string& url, const std::string&) {
            EXPECT_EQ(url, state.buildUrl + "40");
            return sim::BuildPage(game, 40);
        };
        ReadVillageCentre(state, index, sim::CentrePage(game), tables, fetch);
        EXPECT_EQ(ReadVillageName(dorf1), v.name);
    }

    sim::Game game;
    sim::Account account;
    GameState state;
    CostTables tables = FillCostTables();
    ManualClock clock{40000};
    // Built from `clock`, so it has to stay declared below it: members are initialised in the
    // order of their declaration.
    EventLog log{clock};
};

TEST_F(ReadBack, ResourceBarGivesProductionStockAndCapacity) {
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const sim::GameVillage& v = Select(index);
        std::array<resource, 4> res{};
        double stamp = 0;
        ASSERT_TRUE(ReadResources(sim::ResourcePage(game), res, stamp, clock));
        const std::array<int, 4> rate = game.production(v);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(res[k].perHour, rate[k]) << k;
            // The page shows whole amounts, so a stock of 750.9 is read as 750.
            EXPECT_EQ(res[k].stock, static_cast<int>(std::floor(v.stock[k]))) << k;
            EXPECT_EQ(res[k].capacity, k == 3 ? game.cropCapacity(v) : game.capacity(v)) << k;
        }
        // The stamp comes from the program's clock, set to 40000 by the fixture, and not from the
        // game's. Starting `stamp` at 0 makes sure the reader really wrote it.
        EXPECT_EQ(stamp, clock.now());
    }
}

TEST_F(ReadBack, NegativeCropProductionKeepsItsSign) {
    sim::GameVillage& v = VillageById(game, 101);
    // More than the village's fields grow, so the crop rate drops below zero and the page has to
    // print a minus sign.
    v.upkeep = 500;
    Select(0);
    std::array<resource, 4> res{};
    double stamp = 0;
    ASSERT_TRUE(ReadResources(sim::ResourcePage(game), res, stamp, clock));
    EXPECT_LT(res[3].perHour, 0);
    EXPECT_EQ(res[3].perHour, game.production(v)[3]);
}

TEST_F(ReadBack, FieldsGiveLevelsTypesAndCosts) {
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ReadVillage(index);
        const sim::GameVillage& v = game.current();
        const Village& read = state.villages[index];
        // Slots 1 to 18 are the fields; 19 to 40, the centre, have their own test.
        for (int slot = 1; slot <= 18; ++slot) {
            EXPECT_EQ(read.towns[slot].id, slot);
            EXPECT_EQ(read.towns[slot].level, v.level[slot]) << slot;
            EXPECT_EQ(read.towns[slot].gid, v.gidAt(slot)) << slot;
            EXPECT_EQ(read.towns[slot].title,
                      sim::BuildingName(v.gidAt(slot)) + " уровень " + std::to_string(v.level[slot]));
        }
    }
    // Pages that read cleanly must leave no entry in the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ReadBack, CentreGivesTypesLevelsAndMarksWhatIsBeingBuilt) {
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ReadVillage(index);
        const sim::GameVillage& v = game.current();
        const Village& read = state.villages[index];
        for (int slot = 19; slot <= 40; ++slot) {
            EXPECT_EQ(read.towns[slot].gid, v.gidAt(slot)) << slot;
            EXPECT_EQ(read.towns[slot].level, v.level[slot]) << slot;
            EXPECT_EQ(read.towns[slot].id, slot);
        }
    }
    // Заречье builds a warehouse on the empty place 27: it is drawn g10b and marked.
    const Village& zarechye = state.villages[2];
    EXPECT_EQ(zarechye.towns[27].gid, 10);
    // The ">>> " in front marks a construction in progress, and the level stays 0 until it is
    // finished.
    EXPECT_EQ(zarechye.towns[27].title, ">>> Склад уровень 0");
    EXPECT_EQ(zarechye.towns[19].title, "Главное здание уровень 1");
    EXPECT_EQ(zarechye.towns[28].title, "Стройплощадка");
    // Велесово's slot 40 holds the Roman wall; Заречье's is empty and costs nothing to the reader.
    EXPECT_EQ(state.villages[0].towns[40].gid, 31);
    EXPECT_EQ(zarechye.towns[40].gid, 0);
    EXPECT_EQ(zarechye.towns[40].cost, (Quad{0, 0, 0, 0}));
}

TEST_F(ReadBack, SlotFortyClassNamesEachWall) {
    // 0 stands for an empty slot and 31 to 33 for the walls. The same state is read into on every
    // pass, so each read has to overwrite the wall left by the one before.
    for (int gid : {0, 31, 32, 33}) {
        SCOPED_TRACE(gid);
        sim::GameVillage& v = VillageById(game, 101);
        v.gid[40] = gid;
        v.level[40] = gid == 0 ? 0 : 3;
        ReadVillage(0);
        EXPECT_EQ(state.villages[0].towns[40].gid, gid);
    }
}

TEST_F(ReadBack, WonderImagesReadAsTypeForty) {
    sim::GameVillage& v = VillageById(game, 101);
    for (int level : {5, 20, 99}) {
        SCOPED_TRACE(level);
        // 40 is the building type here, not the slot: it is put on slot 30, so that slot 40 and
        // its special handling stay out of the test.
        v.gid[30] = 40;
        v.level[30] = level;
        ReadVillage(0);
        EXPECT_EQ(state.villages[0].towns[30].gid, 40);
        EXPECT_EQ(state.villages[0].towns[30].level, level);
    }
}

TEST_F(ReadBack, BuildPageStatesTheNextLevelsCost) {
    // Also fills in the costs of each slot from the program's tables, which the loop below
    // compares with the page.
    ReadVillage(0);
    const sim::GameVillage& v = game.current();
    for (int slot : {1, 7, 15, 19, 20, 39, 40}) {
        SCOPED_TRACE(slot);
        Quad cost{};
        ReadBuildCost(state, slot, sim::BuildPage(game, slot), cost);
        // A page offers the next level, so a building at level 3 shows the price of level 4.
        EXPECT_EQ(cost, sim::LevelCost(v.gidAt(slot), v.level[slot] + 1));
        // The program's own tables agree with the page.
        EXPECT_EQ(cost, state.villages[0].towns[slot].cost);
    }
    // The cranny of slot 25 stands at its last level: no cost table, so no amounts to read.
    const std::string fullyBuilt = sim::BuildPage(game, 25);
    EXPECT_EQ(fullyBuilt.find("<table class=\"f10\">"), std::string::npos);
    // The first cost entry doubles as a marker. The tables say that the building is fully built,
    // while a page without a price table can only yield "unreadable", so the two values differ for
    // the same slot.
    EXPECT_EQ(state.villages[0].towns[25].cost[0], kCostFullyBuilt);
    Quad cost{};
    ReadBuildCost(state, 25, fullyBuilt, cost);
    EXPECT_EQ(cost[0], kCostUnreadable);
}

TEST_F(ReadBack, NewBuildingListGivesEveryChoiceWithItsCost) {
    Select(0);
    const sim::GameVillage& v = game.current();
    // The choices depend on the place as well as the village, so they are asked for the same first
    // empty place that the list is meant for.
    const std::vector<int> choices = game.NewBuildingChoices(v, game.FirstEmptyPlace(v));
    ASSERT_GT(choices.size(), 5u);
    const std::vector<NewBuildingRow> rows = ReadNewBuildings(state, 0, sim::NewBuildingListPage(game), log);
    // Has to be an ASSERT: the loop uses one index for both lists and would run past the end of
    // the shorter one.
    ASSERT_EQ(rows.size(), choices.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, sim::BuildingName(choices[i]));
        EXPECT_EQ(rows[i].cost, sim::LevelCost(choices[i], 1)) << rows[i].name;
    }
    // What already stands once is not offered again; what may repeat is.
    const auto offered = [&](int gid) {
        return std::find(choices.begin(), choices.end(), gid) != choices.end();
    };
    // 15 is the main building, which a village has once; 10 is the warehouse, which may be built
    // again.
    EXPECT_FALSE(offered(15));
    EXPECT_FALSE(offered(17));
    EXPECT_TRUE(offered(10));
    EXPECT_TRUE(offered(12));
}

TEST_F(ReadBack, ConstructionBlockGivesCountDownsIncludingLongOnes) {
    struct Case {
        int index;
        int count;
        int firstIsField;
        double firstLeftSeconds;
    };
    // 25 * 3600 + 1800 is 91800 seconds, or 25:30:00, so the hours of a count-down can go beyond
    // 23. The reader gives that as 1.0625 days.
    const Case kCases[] = {
        {0, 0, 0, 0},
        {1, 1, 1, 300},               // a field, five minutes
        {2, 1, 0, 25 * 3600 + 1800},  // a new warehouse, more than a day
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        ReadVillage(c.index);
        const ConstructionInfo info = ReadConstruction(state, sim::ResourcePage(game), -7);
        EXPECT_EQ(info.count, c.count);
        EXPECT_EQ(info.firstIsField, c.firstIsField);
        // Exactly one of the two flags is 1 while something is being built, and both are 0 when
        // the list is empty.
        EXPECT_EQ(info.firstIsCentre, c.count > 0 ? 1 - c.firstIsField : 0);
        // firstLeft is in days: five minutes come out as 300 / 86400, about 0.00347. The tolerance
        // is less than a thousandth of a second.
        EXPECT_NEAR(info.firstLeft, c.firstLeftSeconds / 86400.0, 1e-9);
    }
}

TEST_F(ReadBack, TwoConstructionsAndTheirTimeAsTheClockMoves) {
    sim::GameVillage& v = VillageById(game, 101);
    ASSERT_TRUE(game.StartConstruction(v, 1, 0, game.checkCode(v))) << game.lastRefusal;
    // A field and a centre building can run side by side only with the bonus, so this start
    // depends on the sample having it switched on.
    ASSERT_TRUE(game.StartConstruction(v, 20, 0, game.checkCode(v))) << game.lastRefusal;
    game.AdvanceClock(61);
    ReadVillage(0);
    const ConstructionInfo info = ReadConstruction(state, sim::ResourcePage(game), 0);
    ASSERT_EQ(info.count, 2);
    EXPECT_EQ(info.firstIsField, 1);
    // Converted from days back to seconds; a margin of one second leaves room for a count-down
    // shown in whole seconds.
    EXPECT_NEAR(info.firstLeft * 86400, v.constructions[0].endTime - game.now(), 1.0);
    EXPECT_NEAR(info.secondLeft * 86400, v.constructions[1].endTime - game.now(), 1.0);
    // rfind with position 0 can match only at the very start, so this checks the prefix without
    // searching the rest of the title.
    EXPECT_EQ(state.villages[0].towns[20].title.rfind(">>> ", 0), 0u);
}

TEST_F(ReadBack, ProfileAndVillageList) {
    Tuser_info info;
    ReadProfile(sim::ProfilePage(game, 4711), info);
    EXPECT_EQ(info.name, "Велес");
    EXPECT_EQ(info.rank, 1234);
    EXPECT_EQ(info.tribe, "Римляне");
    EXPECT_EQ(info.alliance, "Северяне");
    EXPECT_EQ(info.villageTotal, 3);
    EXPECT_EQ(info.population, game.totalPopulation());

    const std::string dorf1 = sim::ResourcePage(game);
    EXPECT_EQ(ProfileLink(dorf1), "spieler.php?uid=4711");
    ReadVillageList(dorf1, state.villages, 3);
    // The suffix carries the server's village id, which is what the program needs to switch to a
    // village.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Велесово", "?newdid=101"}, {"Новгородок", "?newdid=205"}, {"Заречье", "?newdid=311"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.villages[i].name, expected[i].first);
        EXPECT_EQ(state.villages[i].selectSuffix, expected[i].second);
    }
}

TEST_F(ReadBack, OtherPlayersProfileHasNoAllianceAndUnknownNumbersNoProfile) {
    Tuser_info info;
    ReadProfile(sim::ProfilePage(game, 9001), info);
    EXPECT_EQ(info.name, "Добрыня");
    EXPECT_EQ(info.alliance, "-");
    EXPECT_EQ(info.villageTotal, 2);
    EXPECT_EQ(info.population, 87 + 41);

    // An unknown number gives a page without the profile table, and reading it must leave the
    // numbers at their initial zeros.
    Tuser_info none;
    const std::string unknown = sim::ProfilePage(game, 5);
    EXPECT_EQ(unknown.find("class=\"rbg\""), std::string::npos);
    ReadProfile(unknown, none);
    EXPECT_EQ(none.rank, 0);
    EXPECT_EQ(none.villageTotal, 0);
}

TEST_F(ReadBack, OneVillageHasNoVillageListAndTeutonUnits) {
    // A second game beside the fixture's, so `game` keeps its three villages; the shared
    // `account`, however, is passed to the loader again.
    sim::Game single;
    LoadSample("single.json", single, account);
    const std::string dorf1 = sim::ResourcePage(single);
    EXPECT_EQ(dorf1.find("href=\"dorf3.php\""), std::string::npos);
    TVillage list(1);
    ReadVillageList(dorf1, list, 1);
    // With one village there is nothing to switch to, so the entry has no suffix for the address.
    EXPECT_EQ(list[0].selectSuffix, "");

    Village read;
    ReadTroops(sim::TroopPage(single), read);
    for (int u = 0; u < 10; ++u) {
        // Unit types run on from tribe to tribe, 11 to 20 here against 1 to 10 for the Romans,
        // while the input names start again at t1.
        EXPECT_EQ(read.troops[u].unitType, 11 + u);
        EXPECT_EQ(read.troops[u].inputName, "t" + std::to_string(u + 1));
        EXPECT_EQ(read.troops[u].count, single.current().troops[u]);
    }
    EXPECT_EQ(read.troops[10].unitType, 0);
}

TEST_F(ReadBack, TroopPageGivesUnitsCountsAndTheHero) {
    struct Case {
        int index;
        int heroType;
        int heroCount;
    };
    // The first village has its hero at home, read as type 99 with a count of 1. In the second
    // both are 0, yet the entry keeps its title.
    for (const Case& c : {Case{0, 99, 1}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.index);
        const sim::GameVillage& v = Select(c.index);
        Village read;
        const std::string page = sim::TroopPage(game);
        ReadTroops(page, read);
        for (int u = 0; u < 10; ++u) {
            EXPECT_EQ(read.troops[u].unitType, u + 1);
            EXPECT_EQ(read.troops[u].count, v.troops[u]) << u;
            EXPECT_EQ(read.troops[u].inputName, "t" + std::to_string(u + 1));
        }
        EXPECT_EQ(read.troops[10].unitType, c.heroType);
        EXPECT_EQ(read.troops[10].count, c.heroCount);
        EXPECT_EQ(read.troops[10].title, "Герой");
        std::string_view rest = page;
        // Takes `rest` by reference and cuts from it, so it works on a view and leaves `page`
        // whole for the check below. The view points into `page`, which has to outlive it.
        const HiddenInput hidden = CutHiddenInput(rest);
        EXPECT_EQ(hidden.name, sim::TroopPageHiddenInput().name);
        EXPECT_EQ(hidden.value, sim::TroopPageHiddenInput().value);
        EXPECT_FALSE(ReadConfirmationPage(page).refused);
    }
}

TEST_F(ReadBack, ConfirmationPageGivesTargetPlayerTimeAndFifteenHiddenInputs) {
    sim::GameVillage& v = VillageById(game, 101);
    sim::SendRequest request;
    request.troops[0] = "10";
    request.troops[3] = "4";
    request.mission = "4";
    request.x = "16";
    request.y = "-4";
    sim::PendingSend pending;
    ASSERT_TRUE(game.ProbeSend(v, request, pending)) << game.lastRefusal;

    const std::string page = sim::ConfirmationPage(game, pending);
    const ConfirmationPage read = ReadConfirmationPage(page);
    EXPECT_FALSE(read.refused);
    EXPECT_EQ(read.name, "Хутор Лесной");
    EXPECT_EQ(read.player, "Добрыня");
    EXPECT_EQ(read.playerLink, "spieler.php?uid=9001");
    // TimeFromText returns a fraction of a day; times 86400 it must be the travel time rounded up
    // to a whole second.
    EXPECT_EQ(TimeFromText(read.travelTime) * 86400, std::ceil(pending.travelSeconds));
    EXPECT_NE(read.travelTime.find(sim::DurationText(pending.travelSeconds)), std::string::npos);
    const LinkCoordinates at = CoordinatesFromLink(read.targetLink);
    EXPECT_TRUE(at.found);
    EXPECT_EQ(at.x, 16);
    EXPECT_EQ(at.y, -4);

    // Asks for one input more than the page has. The sixteenth must come back with an empty name,
    // which shows that there are exactly fifteen.
    const std::vector<HiddenInput> hidden = ReadHiddenInputs(page, 16);
    ASSERT_EQ(pending.hidden.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(hidden[i].name, pending.hidden[i].name);
        EXPECT_EQ(hidden[i].value, pending.hidden[i].value);
    }
    EXPECT_EQ(hidden[15].name, "");
}

TEST_F(ReadBack, RefusalShowsTheMarker) {
    // The same troop page without a message counts as not refused, so it is the text passed here
    // that makes the reader see a refusal.
    EXPECT_TRUE(ReadConfirmationPage(sim::TroopPage(game, "Неверные координаты")).refused);
}

}  // namespace
