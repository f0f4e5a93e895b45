/*
 * Holds the field layouts and building rules, and expands the rules into per-level cost tables.
 * FillCostTables must run before NextLevelCost can give real costs, as a default CostTables is all
 * zeros. Type 40 has its own longer table, and both tables share the rounding in Grown. Special
 * outcomes are stored or returned as rows of negative markers, so callers must test for them
 * before treating a row as a price.
 */
#include "util/CostTables.h"

#include <cmath>

#include "util/Records.h"

namespace velmo::util {

// clang-format off
const std::array<std::array<int, 19>, kVillageTypes> fieldTypes = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 4, 4, 1, 4, 4, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2},
    {0, 3, 4, 1, 3, 2, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2},
    {0, 1, 4, 1, 3, 2, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2},
    {0, 1, 4, 1, 2, 2, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2},
    {0, 1, 4, 1, 3, 1, 2, 3, 4, 4, 3, 3, 4, 4, 1, 4, 2, 1, 2},
    {0, 4, 4, 1, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 4, 4},
}};

namespace {

// A building's level-1 cost, the factor applied per further level, and the last level that can be
// built.
struct BuildingRule {
    Quad firstLevel;
    double growth;
    int highestLevel;
};

// Index = gid; gid 0 (an empty slot) costs nothing at any level.
const BuildingRule kRules[kBuildCostGids] = {
    {{0, 0, 0, 0}, 1.0, 0},
    {{40, 100, 50, 60}, 1.67, 19},       {{80, 40, 80, 50}, 1.67, 19},
    {{100, 80, 30, 60}, 1.67, 19},       {{70, 90, 70, 20}, 1.67, 19},
    {{520, 380, 290, 90}, 1.8, 5},       {{440, 480, 320, 50}, 1.8, 5},
    {{200, 450, 510, 120}, 1.8, 5},      {{500, 440, 380, 1240}, 1.8, 5},
    {{1200, 1480, 870, 1600}, 1.8, 5},   {{130, 160, 90, 40}, 1.28, 20},
    {{80, 100, 70, 20}, 1.28, 20},       {{170, 200, 380, 130}, 1.28, 20},
    {{130, 210, 410, 130}, 1.28, 20},    {{1750, 2250, 1530, 240}, 1.28, 20},
    {{70, 40, 60, 20}, 1.28, 20},        {{110, 160, 90, 70}, 1.28, 20},
    {{80, 70, 120, 70}, 1.28, 20},       {{180, 130, 150, 80}, 1.28, 20},
    {{210, 140, 260, 120}, 1.28, 20},    {{260, 140, 220, 100}, 1.28, 20},
    {{460, 510, 600, 320}, 1.28, 20},    {{220, 160, 90, 40}, 1.28, 20},
    {{40, 50, 30, 10}, 1.28, 10},        {{1250, 1110, 1260, 600}, 1.28, 20},
    {{580, 460, 350, 180}, 1.28, 20},    {{550, 800, 750, 250}, 1.28, 20},
    {{2880, 2740, 2580, 990}, 1.28, 10}, {{1400, 1330, 1200, 400}, 1.28, 20},
    {{630, 420, 780, 360}, 1.28, 20},    {{780, 420, 660, 300}, 1.28, 20},
    {{70, 90, 170, 70}, 1.28, 20},       {{120, 200, 0, 80}, 1.28, 20},
    {{160, 100, 80, 60}, 1.28, 20},      {{155, 130, 125, 70}, 1.28, 20},
    {{1200, 1400, 1050, 2200}, 1.28, 20},{{100, 100, 100, 100}, 1.28, 20},
    {{700, 670, 700, 240}, 1.33, 20},    {{650, 800, 450, 200}, 1.28, 20},
    {{400, 500, 350, 100}, 1.28, 20},
};
// clang-format on

const Quad kGid40FirstLevel = {66700, 69050, 72200, 13200};
constexpr double kGid40Growth = 1.0275;
constexpr int32_t kGid40Cap = 1000000;
const Quad kFullyBuilt = {kCostFullyBuilt, kCostFullyBuilt, kCostFullyBuilt, kCostFullyBuilt};
const Quad kUnknown = {kCostUnreadable, kCostUnreadable, kCostUnreadable, kCostUnreadable};

// The level-1 cost grown to `level`, rounded to the nearest multiple of 5.
int32_t Grown(int32_t first, double growth, int level) {
    // Level 1 has exponent 0 and keeps the first cost. For 40 at growth 1.67, level 2 is 66.8;
    // 66.8 / 5 + 0.5 is 13.86, floored to 13, giving 65.
    double value = first * std::pow(growth, level - 1);
    return static_cast<int32_t>(std::floor(value / 5.0 + 0.5)) * 5;
}

}  // namespace

CostTables FillCostTables() {
    CostTables tables;
    for (int gid = 1; gid < kBuildCostGids; ++gid) {
        const BuildingRule& rule = kRules[gid];
        for (int level = 1; level < kBuildCostLevels; ++level) {
            Quad& row = tables.buildCost[gid][level];
            // Levels past the highest get the marker in the table itself: gid 5 ends at level 5,
            // so rows 6 to 21 are fully built. Row 0 and gid 0 are not visited and stay zero.
            if (level > rule.highestLevel) {
                row = kFullyBuilt;
                continue;
            }
            for (int r = 0; r < 4; ++r) {
                row[r] = Grown(rule.firstLevel[r], rule.growth, level);
            }
        }
    }
    for (int level = 1; level <= 100; ++level) {
        for (int r = 0; r < 4; ++r) {
            // The cap matters near the top: 69050 grows to roughly 1,013,000 at level 100 and is
            // cut to 1,000,000.
            tables.gid40Cost[level][r] = std::min(Grown(kGid40FirstLevel[r], kGid40Growth, level), kGid40Cap);
        }
    }
    // The last level's wood is the cap itself, although the rule stays just below it.
    tables.gid40Cost[100][0] = kGid40Cap;
    // The row after the last level, read when the building already stands at level 100.
    tables.gid40Cost[101] = kFullyBuilt;
    return tables;
}

Quad NextLevelCost(const CostTables& tables, int gid, int level) {
    if (level < 0 || gid < 0 || gid > 40) {
        return kUnknown;
    }
    // Compared before adding one, so the largest level a page can state does not wrap around.
    if (gid == 40) {
        return level < kGid40Levels - 1 ? tables.gid40Cost[level + 1] : kFullyBuilt;
    }
    // Gid 5 at level 5 reads row 6, which holds the marker; at level 21 there is no row 22, so the
    // marker is returned directly.
    return level < kBuildCostLevels - 1 ? tables.buildCost[gid][level + 1] : kFullyBuilt;
}

// Column 0 is only a placeholder, so field 0 is refused like any other outside number. Village
// type 0 is valid and gives 0 for its fields, which differs from the -1 for bad input.
int FieldType(int villageType, int field) {
    if (villageType < 0 || villageType >= kVillageTypes || field < 1 || field > 18) {
        return -1;
    }
    return fieldTypes[villageType][field];
}

}  // namespace velmo::util
