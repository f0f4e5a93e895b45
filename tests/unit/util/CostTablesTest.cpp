/*
 * Checks the building cost tables against known rows, the lookup of the next level's cost, and the
 * kind of each field in a village layout. FillCostTables produces one table indexed by gid and
 * level and a separate one for gid 40, and NextLevelCost chooses between them. Two markers run
 * through the cases: -2 in all four values means there is no such level, and -1 means the
 * arguments are out of range.
 */
#include <gtest/gtest.h>

#include "util/CostTables.h"
#include "util/Records.h"

using velmo::util::CostTables;
using velmo::util::FieldType;
using velmo::util::FillCostTables;
using velmo::util::NextLevelCost;
using velmo::util::Quad;

namespace {

// The tables are filled on the first call and shared by the tests after that, which is why they
// are handed out as const.
const CostTables& Tables() {
    static const CostTables tables = FillCostTables();
    return tables;
}

struct RowCase {
    int gid, level;
    Quad expected;
};

TEST(CostTables, MatchTheCheckRows) {
    // clang-format off
    const RowCase cases[] = {
        {1, 1,  {40, 100, 50, 60}},
        {1, 2,  {65, 165, 85, 100}},
        {1, 19, {408280, 1020695, 510350, 612420}},
        {1, 20, {-2, -2, -2, -2}},
        {10, 2, {165, 205, 115, 50}},
        {10, 20, {14155, 17420, 9800, 4355}},
        {10, 21, {-2, -2, -2, -2}},
        {5, 5,  {5460, 3990, 3045, 945}},
        {5, 6,  {-2, -2, -2, -2}},
        {23, 11, {-2, -2, -2, -2}},
        {0, 7,  {0, 0, 0, 0}},
        {39, 0, {0, 0, 0, 0}},
    };
    // clang-format on
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "gid " << c.gid << " level " << c.level);
        EXPECT_EQ(Tables().buildCost[c.gid][c.level], c.expected);
    }
}

TEST(CostTables, Gid40MatchesTheCheckRows) {
    EXPECT_EQ(Tables().gid40Cost[0], (Quad{0, 0, 0, 0}));
    EXPECT_EQ(Tables().gid40Cost[1], (Quad{66700, 69050, 72200, 13200}));
    EXPECT_EQ(Tables().gid40Cost[2], (Quad{68535, 70950, 74185, 13565}));
    // Values are capped at 1000000 one by one: at level 99 only the third has reached the cap, at
    // level 100 the first three have, and the fourth is still 193630.
    EXPECT_EQ(Tables().gid40Cost[99], (Quad{952235, 985785, 1000000, 188450}));
    EXPECT_EQ(Tables().gid40Cost[100], (Quad{1000000, 1000000, 1000000, 193630}));
    EXPECT_EQ(Tables().gid40Cost[101], (Quad{-2, -2, -2, -2}));
    for (int level = 1; level <= 100; ++level) {
        for (int32_t value : Tables().gid40Cost[level]) {
            ASSERT_LE(value, 1000000) << "level " << level;
        }
    }
}

TEST(CostTables, Gid32CostsNoIronAtAnyLevel) {
    for (int level = 1; level <= 20; ++level) {
        EXPECT_EQ(Tables().buildCost[32][level][2], 0) << "level " << level;
    }
}

TEST(NextLevelCost, LooksUpTheNextRowAndNeverLeavesTheTables) {
    // clang-format off
    const RowCase cases[] = {
        {1, 0,    {40, 100, 50, 60}},
        {1, 18,   {408280, 1020695, 510350, 612420}},
        {1, 19,   {-2, -2, -2, -2}},
        {1, 500,  {-2, -2, -2, -2}},
        {1, 2147483647,  {-2, -2, -2, -2}},
        {40, 2147483647, {-2, -2, -2, -2}},
        {0, 0,    {0, 0, 0, 0}},
        {40, 0,   {66700, 69050, 72200, 13200}},
        {40, 100, {-2, -2, -2, -2}},
        {40, 101, {-2, -2, -2, -2}},
        {41, 1,   {-1, -1, -1, -1}},
        {77, 0,   {-1, -1, -1, -1}},
        {-3, 0,   {-1, -1, -1, -1}},
        {1, -1,   {-1, -1, -1, -1}},
    };
    // clang-format on
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "gid " << c.gid << " level " << c.level);
        EXPECT_EQ(NextLevelCost(Tables(), c.gid, c.level), c.expected);
    }
}

TEST(FieldType, FollowsTheVillageLayout) {
    // Type 6 has fifteen crop fields; fields 3, 4 and 16 are wood, iron and clay.
    int crop = 0;
    for (int field = 1; field <= 18; ++field) {
        // The comparison adds 1 for a crop field and 0 otherwise.
        crop += FieldType(6, field) == 4;
    }
    EXPECT_EQ(crop, 15);
    EXPECT_EQ(FieldType(6, 3), 1);
    EXPECT_EQ(FieldType(6, 4), 3);
    EXPECT_EQ(FieldType(6, 16), 2);
    // Type 0 is a valid layout that yields 0, unlike types 7 and -1 or fields 0 and 19, which
    // yield -1.
    EXPECT_EQ(FieldType(0, 5), 0);
    EXPECT_EQ(FieldType(7, 1), -1);
    EXPECT_EQ(FieldType(-1, 1), -1);
    EXPECT_EQ(FieldType(3, 0), -1);
    EXPECT_EQ(FieldType(3, 19), -1);
}

}  // namespace
