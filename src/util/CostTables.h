#pragma once

#include <array>

#include "util/Text.h"

namespace velmo::util {

// The static game tables: the field layout of each village type and the building costs.

inline constexpr int kVillageTypes = 7;      // 0..6
inline constexpr int kBuildCostGids = 40;    // 0..39
inline constexpr int kBuildCostLevels = 22;  // 0..21
inline constexpr int kGid40Levels = 102;     // 0..101

// gid of field k (1..18) of a village type (0..6); index 0 of each row is unused.
extern const std::array<std::array<int, 19>, kVillageTypes> fieldTypes;

struct CostTables {
    std::array<std::array<Quad, kBuildCostLevels>, kBuildCostGids> buildCost{};
    std::array<Quad, kGid40Levels> gid40Cost{};
};

// Computes both tables from the growth rule; called once at start-up.
CostTables FillCostTables();

// The cost of raising a building of type `gid` from `level` to the next: the buildCost row
// (gid40Cost for type 40) of level + 1. Beyond the last row of a table the building counts as
// fully built (-2 x4); a type the tables do not know (below 0, above 40) or a negative level gives
// -1 x4, the "cost could not be determined" marker, so no reader ever indexes past a table.
Quad NextLevelCost(const CostTables& tables, int gid, int level);

// The gid of field k (1..18) of a village type, or -1 when type or field lies outside the table.
int FieldType(int villageType, int field);

}  // namespace velmo::util
