#pragma once

#include <array>
#include <string>

#include "util/Text.h"

namespace sim {

// The fixed rules of the game world: building and unit names, production, storage, construction
// times and unit speeds. Rates and durations here are those of a game running at speed 1; the
// game scales them by its speed factor.

inline constexpr int kFieldSlots = 18;       // slots 1..18
inline constexpr int kFirstCentreSlot = 19;  // slots 19..40
inline constexpr int kRallyPointSlot = 39;
inline constexpr int kWallSlot = 40;
inline constexpr int kSlots = 41;  // index 0 is no slot
inline constexpr int kUnitKinds = 10;
inline constexpr int kHeroIndex = 10;  // troops[10] is the hero

inline constexpr int kGidRallyPoint = 16;
inline constexpr int kGidWarehouse = 10;
inline constexpr int kGidGranary = 11;
inline constexpr int kGidMainBuilding = 15;
inline constexpr int kGidWonder = 40;

enum class Tribe { Romans, Teutons, Gauls };

// "Римляне", "Германцы", "Галлы".
std::string TribeName(Tribe tribe);
// The wall of a tribe, the only building slot 40 takes: 31, 32 or 33.
int WallGid(Tribe tribe);

// The name of a building type 1..40 ("Лесопилка", "Склад", ...); empty for any other.
std::string BuildingName(int gid);

// The resource a field type yields (gid 1..4 give 0..3); -1 for other types.
int FieldResource(int gid);

// Production per hour of one resource field at a level (0 and up; beyond the table, its last row).
int FieldProduction(int level);

// The capacity a warehouse or granary of the given level adds; base storage is kBaseCapacity.
inline constexpr int kBaseCapacity = 800;
int StorageCapacity(int level);

// Seconds a construction of `gid` to level `toLevel` takes at speed 1 with a main building of
// `mainBuildingLevel`: proportional to the level's cost, shortened by the main building.
double ConstructionSeconds(int gid, int toLevel, int mainBuildingLevel);

// The highest level a building type reaches (19 for fields, 20 for most buildings, 100 for the
// wonder). Levels above it cost kCostFullyBuilt in the program's tables.
int HighestLevel(int gid);

// The next level's cost: the same tables the program computes, so the two always agree.
velmo::util::Quad LevelCost(int gid, int toLevel);

// A building that may stand more than once in a village.
bool MayRepeat(int gid);

struct UnitKind {
    int unitType;  // the number in the unit's picture name
    const char* name;
    int speed;  // fields per hour
};

// Unit `index` (0..9) of a tribe.
const UnitKind& Unit(Tribe tribe, int index);
inline constexpr int kHeroSpeed = 7;

}  // namespace sim
