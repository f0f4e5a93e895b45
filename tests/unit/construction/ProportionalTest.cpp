/*
 * Checks the choice of the next building when a village should produce its resources in a given
 * proportion. The proportion text becomes four shares, the resource furthest behind its share is
 * found, and the lowest field of that kind is taken. If the field costs more than the storage
 * holds, a warehouse or granary that can still grow takes its place. The answer is a queue item
 * such as "3;", or an empty text when no choice is possible. Each step also writes to the event
 * log, so the tests compare the log lines and their order as well.
 */
#include <gtest/gtest.h>

#include "construction/Proportional.h"
#include "util/Clock.h"
#include "util/EventLog.h"
#include "util/Text.h"

using velmo::construction::ChooseProportionalField;
using velmo::construction::ProportionShares;
using velmo::util::ConversionError;
using velmo::util::EventLog;
using velmo::util::ManualClock;
using velmo::util::town;
using velmo::util::Village;

namespace {

// Field kinds of a village of type 3: wood at 1, 3, 14, 17; clay at 5, 6, 16, 18; iron at 4, 7, 10, 11.
constexpr int kFieldGids[19] = {0, 1, 4, 1, 3, 2, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2};
// Indexed by the gid of a field, 1 to 4, in the same order as the resources: wood, clay, iron,
// crop. Index 0 only fills the place before gid 1.
constexpr const char* kFieldNames[5] = {"", "Лесопилка", "Глиняный карьер", "Железный рудник", "Ферма"};

// Builds titles in the form the log lines quote, for example "Ферма уровень 3".
std::string Title(const char* name, int level) {
    return std::string(name) + " уровень " + std::to_string(level);
}

// Every field at level 3 with a cost the storage covers; production and capacity set per test.
Village MakeVillage(const std::array<int32_t, 4>& perHour) {
    // The capacity of 800 is well above the field cost of 200, so the storage step stays silent
    // unless a test raises a cost.
    Village v;
    v.name = "Деревня";
    for (int k = 0; k < 4; ++k) {
        v.resources[k].perHour = perHour[k];
        v.resources[k].capacity = 800;
        v.resources[k].stock = 500;
    }
    for (int k = 1; k <= 18; ++k) {
        town& t = v.towns[k];
        t.id = k;
        t.gid = kFieldGids[k];
        t.level = 3;
        t.title = Title(kFieldNames[t.gid], t.level);
        t.cost = {200, 200, 200, 200};
    }
    // Slots from 19 on get a number but no building, so the village has no warehouse or granary
    // until PutBuilding adds one.
    for (int k = 19; k <= 40; ++k) {
        v.towns[k].id = k;
    }
    return v;
}

// The title is rebuilt with the level because the log quotes the title. The slot must hold a
// field, as its gid is used as an index into kFieldNames.
void SetLevel(Village& v, int slot, int level) {
    v.towns[slot].level = level;
    v.towns[slot].title = Title(kFieldNames[v.towns[slot].gid], level);
}

// Takes the name as an argument since the storage gids 10 and 11 lie beyond kFieldNames. The slot
// keeps the id it got from MakeVillage.
void PutBuilding(Village& v, int slot, int gid, const char* name, int level) {
    v.towns[slot].gid = gid;
    v.towns[slot].level = level;
    v.towns[slot].title = Title(name, level);
}

// The messages of the log, without their time stamps.
std::vector<std::string> Messages(const EventLog& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
        // The separator is five characters long, so adding 5 to its position lands on the first
        // character of the message.
        out.push_back(line.substr(line.find(" >>> ") + 5));
    }
    return out;
}

// Shares are listed as wood, clay, iron, crop. The text after the last slash used goes to crop, so
// "90/100" gives crop 100 and leaves clay and iron at 0. Splitting ends after the third slash: the
// rest, "50/30", loses its slash as a character that is no digit and becomes 5030.
struct SharesCase {
    const char* name;
    std::string text;
    std::array<int32_t, 4> expected;
};

// clang-format off
const SharesCase kSharesCases[] = {
    {"default",                   "90/100/70/50",    {90, 100, 70, 50}},
    {"two shares",                "90/100",          {90, 0, 0, 100}},
    {"five shares",               "90/100/70/50/30", {90, 100, 70, 5030}},
    {"empty",                     "",                {0, 0, 0, 0}},
    {"letters and blanks",        " 90 / x100/70/50 ", {90, 100, 70, 50}},
    {"no digits",                 "a/b/c/d",         {0, 0, 0, 0}},
    {"empty parts",               "///7",            {0, 0, 0, 7}},
};
// clang-format on

TEST(ProportionShares, SplitsAtSlashes) {
    for (const SharesCase& c : kSharesCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProportionShares(c.text), c.expected);
    }
}

// A minus sign is kept when letters and blanks are dropped, so "5-" reaches the number conversion
// and fails there. The same rule lets a negative share such as -5 be read.
TEST(ProportionShares, ShareThatIsNoNumberRaisesTheConversionError) {
    EXPECT_THROW(ProportionShares("5-/100/70/50"), ConversionError);
}

struct ChoiceCase {
    const char* name;
    std::string proportion;
    std::array<int32_t, 4> perHour;
    std::string expected;
    std::string laggingLine;
};

// clang-format off
const ChoiceCase kChoiceCases[] = {
    {"clay reference, wood lags", "90/100/70/50",    {80, 100, 70, 50},   "3;",  "Не хватает производительности: Дерева"},
    {"exact proportion: crop",    "90/100/70/50",    {90, 100, 70, 50},   "2;",  "Не хватает производительности: Зерна"},
    {"iron lags most",            "90/100/70/50",    {90, 100, 35, 40},   "4;",  "Не хватает производительности: Железа"},
    {"clay lags",                 "100/100/10/10",   {100, 50, 10, 10},   "5;",  "Не хватает производительности: Глины"},
    {"all ahead: reference kept", "90/100/70/50",    {100, 100, 100, 100}, "5;", "Не хватает производительности: Глины"},
    // Equal shares: wood is the reference; a falling wood production turns every other ratio
    // negative, so only a wood reference makes crop (the last of equal differences) lag.
    {"equal shares: wood is the reference", "100/100/100/100", {-10, 10, 10, 10}, "2;",
     "Не хватает производительности: Зерна"},
    // No production of the reference: every ratio counts as 0, the largest share lags.
    {"reference produces nothing", "90/100/70/50",   {80, 0, 70, 50},     "5;",  "Не хватает производительности: Глины"},
    {"nothing produced, equal shares", "1/1/1/1",    {0, 0, 0, 0},        "2;",  "Не хватает производительности: Зерна"},
    // 1/3 and 33333334/100000000 are one and the same single-precision number: a tie that goes to
    // the later resource, where double precision would keep wood.
    {"single precision decides ties", "3/1/0/0",     {100000000, 33333334, 5, 5}, "5;",
     "Не хватает производительности: Глины"},
};
// clang-format on

TEST(ChooseProportionalField, PicksTheLowestFieldOfTheLaggingResource) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(40000);
        EventLog log(clock);
        Village v = MakeVillage(c.perHour);
        // One field of each kind one level lower than the others, not the first of its kind.
        SetLevel(v, 3, 2);
        SetLevel(v, 5, 2);
        SetLevel(v, 4, 2);
        SetLevel(v, 2, 2);
        // With these levels the answer also reveals the resource: slot 3 stands for wood, 5 for
        // clay, 4 for iron and 2 for crop.
        EXPECT_EQ(ChooseProportionalField(v, c.proportion, log), c.expected);
        std::vector<std::string> messages = Messages(log);
        // Exactly two lines also means that no storage line was written, as each cost of 200 is
        // below the capacity.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], c.laggingLine);
        // The conversion stops at the semicolon, so "3;" gives slot 3.
        int slot = std::stoi(c.expected);
        EXPECT_EQ(messages[1], "Найдено минимальное по уровню поле: " + v.towns[slot].title +
                                   " (id=" + std::to_string(slot) + ")");
    }
}

// Slot 14 wins at level 1 although slots 1 and 3 come before it, since those are at level 3.
TEST(ChooseProportionalField, WritesTheExactLinesForTheChosenField) {
    ManualClock clock(40000);
    EventLog log(clock);
    Village v = MakeVillage({80, 100, 70, 50});
    SetLevel(v, 14, 1);
    EXPECT_EQ(ChooseProportionalField(v, "90/100/70/50", log), "14;");
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Не хватает производительности: Дерева",
                                                       "Найдено минимальное по уровню поле: Лесопилка "
                                                       "уровень 1 (id=14)"}));
}

// The levels are set in the order 17, 3, 14, so the result depends on slot order and not on which
// field was changed last.
TEST(ChooseProportionalField, EqualLevelsGoToTheSmallestSlotNumber) {
    ManualClock clock(40000);
    EventLog log(clock);
    Village v = MakeVillage({80, 100, 70, 50});
    SetLevel(v, 17, 0);
    SetLevel(v, 3, 0);
    SetLevel(v, 14, 0);
    EXPECT_EQ(ChooseProportionalField(v, "90/100/70/50", log), "3;");
}

TEST(ChooseProportionalField, ReturnsTheRecordedIdOfTheSlot) {
    ManualClock clock(40000);
    EventLog log(clock);
    Village v = MakeVillage({80, 100, 70, 50});
    SetLevel(v, 14, 0);
    v.towns[14].id = 33;  // a record whose id and place disagree: the id is what gets built
    EXPECT_EQ(ChooseProportionalField(v, "90/100/70/50", log), "33;");
}

// One row gives the cost of the chosen field, the buildings added to the village, and what the
// storage step should answer and log.
struct StorageCase {
    const char* name;
    std::array<int32_t, 4> cost;                                    // of the chosen wood field (slot 1)
    std::vector<std::tuple<int, int, const char*, int>> buildings;  // slot, gid, name, level
    std::string expected;
    std::vector<std::string> laterLines;  // after the two lines of the field
};

// Gid 10 is the warehouse for wood, clay and iron, and gid 11 is the granary for crop. A cost must
// exceed the capacity of 800 to count as short, and 800 itself passes. A building at level 20 is
// not raised further. Among slots 22, 26, 30 and 35 with levels 3, 20, 5 and 20, the last one
// below 20 is slot 30. The granary is handled after the warehouse and replaces its result only if
// one is found. When nothing can be raised, the field stays the answer.
const StorageCase kStorageCases[] = {
    {"clay above capacity, warehouse upgradable",
     {200, 900, 200, 200},
     {{26, 10, "Склад", 12}},
     "26;",
     {"Нехватает емкости склада", "Будет начато строительство: Склад уровень 12 (id=26)"}},
    {"warehouse at level 20 stays",
     {200, 900, 200, 200},
     {{26, 10, "Склад", 20}},
     "1;",
     {"Нехватает емкости склада"}},
    {"no storage at all", {200, 200, 200, 900}, {}, "1;", {"Нехватает емкости амбара"}},
    {"cost equal to capacity is enough", {800, 800, 800, 800}, {{26, 10, "Склад", 12}}, "1;", {}},
    {"last qualifying warehouse wins",
     {900, 200, 200, 200},
     {{22, 10, "Склад", 3}, {26, 10, "Склад", 20}, {30, 10, "Склад", 5}, {35, 10, "Склад", 20}},
     "30;",
     {"Нехватает емкости склада", "Будет начато строительство: Склад уровень 5 (id=30)"}},
    {"one line per short resource",
     {900, 900, 900, 200},
     {{26, 10, "Склад", 12}},
     "26;",
     {"Нехватает емкости склада", "Нехватает емкости склада", "Нехватает емкости склада",
      "Будет начато строительство: Склад уровень 12 (id=26)"}},
    {"granary overwrites warehouse",
     {900, 200, 200, 900},
     {{27, 11, "Амбар", 7}, {26, 10, "Склад", 12}},
     "27;",
     {"Нехватает емкости склада", "Нехватает емкости амбара",
      "Будет начато строительство: Амбар уровень 7 (id=27)"}},
    {"granary search finding none keeps the warehouse",
     {900, 200, 200, 900},
     {{27, 11, "Амбар", 20}, {26, 10, "Склад", 12}},
     "26;",
     {"Нехватает емкости склада", "Нехватает емкости амбара",
      "Будет начато строительство: Склад уровень 12 (id=26)"}},
    {"granary does not store clay",
     {200, 900, 200, 200},
     {{27, 11, "Амбар", 7}},
     "1;",
     {"Нехватает емкости склада"}},
    {"a field of warehouse gid is no storage",
     {200, 900, 200, 200},
     {{18, 10, "Склад", 7}},
     "1;",
     {"Нехватает емкости склада"}},
};

TEST(ChooseProportionalField, BuildsStorageWhenTheFieldCostsMoreThanItHolds) {
    for (const StorageCase& c : kStorageCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(40000);
        EventLog log(clock);
        Village v = MakeVillage({80, 100, 70, 50});
        // Level 0 makes slot 1 the lowest wood field, and this production makes wood lag, so every
        // row reaches the storage step with the same field.
        SetLevel(v, 1, 0);
        v.towns[1].cost = c.cost;
        // A row may also name a field slot such as 18. Its gid is then overwritten, yet the slot
        // must not be taken for storage.
        for (const auto& [slot, gid, name, level] : c.buildings) {
            PutBuilding(v, slot, gid, name, level);
        }
        EXPECT_EQ(ChooseProportionalField(v, "90/100/70/50", log), c.expected);
        std::vector<std::string> expected = {
            "Не хватает производительности: Дерева",
            "Найдено минимальное по уровню поле: Лесопилка уровень 0 (id=1)"};
        // The two field lines come first even when storage is built in the end, because the
        // storage step runs after the field has been chosen.
        expected.insert(expected.end(), c.laterLines.begin(), c.laterLines.end());
        EXPECT_EQ(Messages(log), expected);
    }
}

// With no share above zero there is no reference to divide by. The choice ends before any resource
// is compared, so the log holds a single line.
TEST(ChooseProportionalField, NoPositiveShareMakesNoChoice) {
    for (const char* proportion : {"0/0/0/0", "", "-5/-1/-7/-9"}) {
        SCOPED_TRACE(proportion);
        ManualClock clock(40000);
        EventLog log(clock);
        EXPECT_EQ(ChooseProportionalField(MakeVillage({80, 100, 70, 50}), proportion, log), "");
        // Guards the access to the first line below.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("Пропорция не задана"), std::string::npos);
    }
}

// All four wood fields become crop fields while the production stays as it was, so wood still
// lags. The choice then ends empty and does not fall back to another resource.
TEST(ChooseProportionalField, NoFieldOfTheLaggingKindMakesNoChoice) {
    ManualClock clock(40000);
    EventLog log(clock);
    Village v = MakeVillage({80, 100, 70, 50});
    for (int k : {1, 3, 14, 17}) {
        v.towns[k].gid = 4;
    }
    EXPECT_EQ(ChooseProportionalField(v, "90/100/70/50", log), "");
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Не хватает производительности: Дерева",
                                                       "Нет ни одного поля этого вида, поле не выбрано"}));
}

// The proportion is valid here, so the empty answer comes from the village, which has no fields
// recorded. Only the answer is checked, and the log is left open.
TEST(ChooseProportionalField, UnreadVillageMakesNoChoice) {
    ManualClock clock(40000);
    EventLog log(clock);
    EXPECT_EQ(ChooseProportionalField(Village{}, "90/100/70/50", log), "");
}

}  // namespace
