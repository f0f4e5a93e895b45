/*
 * Checks how village slots and new buildings become rows of five text cells: number, title, cost,
 * lack and wait. The same slot goes through the field and the centre formatter, because the two
 * tables word some special costs differently. Costs of -2 or -1 and an all-zero cost act as
 * markers, and for these the lack and wait cells stay empty.
 */
#include <gtest/gtest.h>

#include "features/VillageTables.h"

using velmo::features::CentreRowCells;
using velmo::features::FieldRowCells;
using velmo::features::NewBuildingRowCells;
using velmo::features::RowCells;
using velmo::pages::NewBuildingRow;
using velmo::util::kWaitNever;
using velmo::util::Quad;
using velmo::util::town;

namespace {

// The wait is in days, so 26.0 / 24 means 26 hours. Without the last two arguments nothing is
// lacking and the wait is zero, which a real cost shows as "0-0-0-0" and "0:00:00".
town Town(int id, const char* title, Quad cost, Quad lack = {}, double waitDays = 0) {
    town t;
    t.id = id;
    t.title = title;
    t.cost = cost;
    t.lack = lack;
    t.waitTime = waitDays;
    return t;
}

struct Case {
    const char* name;
    town slot;
    RowCells field;
    RowCells centre;
};

// clang-format off
const Case kCases[] = {
    {"last level", Town(3, "Ферма уровень 19", {-2, -2, -2, -2}),
        {"3", "Ферма уровень 19", "Отстроено полностью", "", ""},
        {"3", "Ферма уровень 19", "Отстроено полностью", "", ""}},
    {"incomplete cost", Town(7, "Склад уровень 2", {-1, 5, 0, 0}),
        {"7", "Склад уровень 2", "Ошибка конвертации", "", ""},
        {"7", "Склад уровень 2", "Ошибка ковертации", "", ""}},
    {"empty slot", Town(25, "", {0, 0, 0, 0}),
        {"25", "", "", "", ""},
        {"25", "", "Новое здание", "", ""}},
    {"slot not read yet", Town(0, "", {0, 0, 0, 0}),
        {"0", "", "", "", ""},
        {"0", "", "Новое здание", "", ""}},
    {"real cost, no wait", Town(1, "Лесопилка уровень 1", {120, 80, 0, 35}),
        {"1", "Лесопилка уровень 1", "120-80-0-35", "0-0-0-0", "0:00:00"},
        {"1", "Лесопилка уровень 1", "120-80-0-35", "0-0-0-0", "0:00:00"}},
    {"wait beyond a day", Town(2, "Глиняный карьер", {65, 165, 85, 100}, {5, 0, 10, 0}, 26.0 / 24),
        {"2", "Глиняный карьер", "65-165-85-100", "5-0-10-0", "2:00:00"},
        {"2", "Глиняный карьер", "65-165-85-100", "5-0-10-0", "2:00:00"}},
    {"no production", Town(4, "Ферма", {70, 90, 70, 20}, {0, 0, 0, 20}, kWaitNever),
        {"4", "Ферма", "70-90-70-20", "0-0-0-20", "нет прироста"},
        {"4", "Ферма", "70-90-70-20", "0-0-0-20", "нет прироста"}},
};
// clang-format on

}  // namespace

TEST(VillageTables, WritesMarkersCostsAndWaitsPerTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A wait of 26 hours is expected as "2:00:00": whole days are not shown.
        EXPECT_EQ(FieldRowCells(c.slot), c.field);
        EXPECT_EQ(CentreRowCells(c.slot), c.centre);
    }
}

TEST(VillageTables, ShowsANewBuildingWithItsListPosition) {
    // The wait adds one hour, five minutes and seven seconds as fractions of a day. Minutes and
    // seconds are padded to two digits, the hour is not.
    const NewBuildingRow entry{
        3, "Склад", {130, 160, 90, 40}, {30, 0, 0, 0}, 1.0 / 24 + 5.0 / 1440 + 7.0 / 86400};
    EXPECT_EQ(NewBuildingRowCells(entry), (RowCells{"3", "Склад", "130-160-90-40", "30-0-0-0", "1:05:07"}));
}
