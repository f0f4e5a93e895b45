/*
 * Checks ReadTroops, which fills a village's troop table from the unit blocks of a troop page, and
 * TroopCaption, which labels an entry. The table has ten entries for units, sorted by unit number
 * after reading, and an eleventh for the hero, whose number is 99. TroopPage builds pages from
 * short unit lists, so that tests can reorder blocks, leave out links or add too many.
 */
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/Troops.h"

using velmo::pages::ReadTroops;
using velmo::pages::TroopCaption;
using velmo::util::army;
using velmo::util::ConversionError;
using velmo::util::Village;

namespace {

struct Unit {
    std::string image;  // the picture's name: a number, or "hero"
    std::string title;
    int count;  // -1: no count link
};

// A troop page with one block per unit, inputs named t1, t2, ... in page order.
std::string TroopPage(const std::vector<Unit>& units) {
    std::string page = "<form method=\"POST\" name=\"snd\" action=\"a2b.php\"><table class=\"f10\"><tr>";
    int input = 1;
    for (const Unit& u : units) {
        // Inputs are numbered by their place on the page, not by the unit, which lets a test tell
        // the two apart once the units are sorted.
        page += "<td><img class=\"unit\" src=\"img/un/u/" + u.image + ".gif\" title=\"" + u.title +
                "\" border=\"0\"></td><td><input class=\"fm\" type=\"Text\" name=\"t" +
                std::to_string(input++) + "\" value=\"\" size=\"2\"></td>";
        if (u.count >= 0) {
            // The script names t1 in every block, so a count can be matched to its unit only by
            // where the link stands.
            page += "<td><a href=\"#\" onclick=\"document.snd.t1.value=" + std::to_string(u.count) +
                    "; return false;\">(" + std::to_string(u.count) + ")</a></td>";
        } else {
            page += "<td class=\"f8 c b\">(0)</td>";
        }
    }
    return page + "</tr></table></form>";
}

std::vector<Unit> TenUnits() {
    std::vector<Unit> units;
    for (int u = 1; u <= 10; ++u) {
        units.push_back({std::to_string(u), "Воин " + std::to_string(u), u * 10});
    }
    return units;
}

}  // namespace

TEST(ReadTroops, ReadsUnitsInOrderOfTheirNumberAndTheHero) {
    Village village;
    ReadTroops(LoadPage("a2b.html"), village);
    const char* titles[10] = {
        "Легионер",       "Преторианец", "Империанец",          "Конный разведчик", "Конница императора",
        "Конница Цезаря", "Таран",       "Огненная катапульта", "Сенатор",          "Поселенец"};
    const int counts[10] = {15, 0, 120, 4, 0, 7, 0, 0, 0, 3};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(village.troops[i].unitType, i + 1);
        EXPECT_EQ(village.troops[i].title, titles[i]);
        EXPECT_EQ(village.troops[i].inputName, "t" + std::to_string(i + 1));
        EXPECT_EQ(village.troops[i].count, counts[i]);
    }
    // The hero keeps the last place and is not sorted in among the numbered units.
    const army& hero = village.troops[10];
    EXPECT_EQ(hero.unitType, 99);
    EXPECT_EQ(hero.title, "Герой");
    EXPECT_EQ(hero.count, 1);
    EXPECT_EQ(hero.inputName, "t11");
}

TEST(ReadTroops, TenUnitsWithoutHeroGiveTheNoHeroEntry) {
    Village village;
    // A hero left from an earlier reading has to disappear when the page shows none.
    village.troops[10] = {99, 4, "Вася", "t11"};
    ReadTroops(TroopPage(TenUnits()), village);
    EXPECT_EQ(village.troops[10].unitType, 0);
    EXPECT_EQ(village.troops[10].count, 0);
    EXPECT_EQ(village.troops[10].title, "Герой");
    EXPECT_EQ(village.troops[10].inputName, "");
    // The entry has no input name of its own, so the t11 in the caption comes from the number
    // passed in.
    EXPECT_EQ(TroopCaption(village.troops[10], 11), "Герой (t11)");
}

TEST(ReadTroops, UnitsOutOfOrderAreSortedWithTheirInputs) {
    std::vector<Unit> units = TenUnits();
    std::swap(units[0], units[2]);  // 3, 2, 1, 4, ...
    Village village;
    ReadTroops(TroopPage(units), village);
    EXPECT_EQ(village.troops[0].unitType, 1);
    EXPECT_EQ(village.troops[0].count, 10);
    EXPECT_EQ(village.troops[0].inputName, "t3");  // the input stays with its unit
    EXPECT_EQ(village.troops[2].unitType, 3);
    // The caption uses the place in the table, t1, although the input that belongs to this unit is
    // t3.
    EXPECT_EQ(TroopCaption(village.troops[0], 1), "Воин 1 (t1)");
}

TEST(ReadTroops, CountLinkBelongsToItsUnitOnly) {
    std::vector<Unit> units = TenUnits();
    // Without a link unit 5 must show 0 and not pick up the 60 that belongs to the next block.
    units[4].count = -1;  // no link before the next picture
    units[9].count = 42;  // the last unit's link counts with no picture after it
    Village village;
    ReadTroops(TroopPage(units), village);
    EXPECT_EQ(village.troops[4].count, 0);
    EXPECT_EQ(village.troops[5].count, 60);
    EXPECT_EQ(village.troops[9].count, 42);
}

TEST(ReadTroops, PageWithoutUnitsKeepsAndSortsTheTable) {
    Village village;
    for (int i = 0; i < 10; ++i) {
        // Numbers run from 10 down to 1 with counts 0 to 9, so after sorting unit 1 comes first
        // with its count of 9.
        village.troops[i] = {10 - i, i, "Воин", "t" + std::to_string(i + 1)};
    }
    village.troops[10] = {99, 4, "Герой", "t11"};
    ReadTroops("<html><body>Ошибка</body></html>", village);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(village.troops[i].unitType, i + 1) << i;
        EXPECT_EQ(village.troops[i].count, 9 - i) << i;
    }
    EXPECT_EQ(village.troops[10].unitType, 0);
    EXPECT_EQ(village.troops[10].count, 0);
}

TEST(ReadTroops, BlocksBeyondTheEleventhAreIgnored) {
    std::vector<Unit> units = TenUnits();
    units.push_back({"hero", "Вася", 1});
    // Twelfth and thirteenth block: had they been read, unit 5 would show 500 or an entry with
    // number 0 would sort to the front.
    units.push_back({"5", "Лишний", 500});
    units.push_back({"0", "Ещё", 600});
    Village village;
    ReadTroops(TroopPage(units), village);
    EXPECT_EQ(village.troops[10].unitType, 99);
    EXPECT_EQ(village.troops[10].count, 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(village.troops[i].unitType, i + 1) << i;
        EXPECT_EQ(village.troops[i].count, (i + 1) * 10) << i;
    }
}

TEST(ReadTroops, HostileBlocks) {
    struct Case {
        const char* name;
        std::string page;
        int32_t unitType;
        int32_t count;
        std::string inputName;
    };
    // clang-format off
    const Case kCases[] = {
        {"picture without digits",  "<img class=\"unit\" src=\"img/un/u/x.gif\" title=\"X\">", 0, 0, "old"},
        {"no input keeps the name", "<img class=\"unit\" src=\"img/un/u/7.gif\">", 7, 0, "old"},
        {"link without value",      "<img class=\"unit\" src=\"img/un/u/7.gif\"><a href=\"#\">(3)</a>", 7, 0, "old"},
        {"cut inside the picture",  "<img class=\"unit\" src=\"img/un/u/7.gif", 0, 5, "old"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Village village;
        for (army& unit : village.troops) {
            // The count of 5 and the name old show what a block leaves untouched: a block that is
            // read sets the count to 0 if it has no value, but keeps the name if it has no input.
            unit = {0, 5, "", "old"};
        }
        village.troops[0].unitType = 50;  // sorts last once read over
        ReadTroops(c.page, village);
        // A unit read as 7 sorts behind the zeros into the last of the ten places. In the row
        // without digits the entry read ties with the others at 0 and has to stay first, as only
        // its count is 0. In the cut row nothing is read, the 50 moves to the end and an untouched
        // entry is checked.
        const army& first = c.unitType ? village.troops[9] : village.troops[0];
        EXPECT_EQ(first.unitType, c.unitType);
        EXPECT_EQ(first.count, c.count);
        EXPECT_EQ(first.inputName, c.inputName);
    }
    Village village;
    // A picture name without digits gives unit 0, but a number too large for 32 bits is an error.
    EXPECT_THROW(ReadTroops("<img class=\"unit\" src=\"img/un/u/99999999999.gif\">", village),
                 ConversionError);
}
