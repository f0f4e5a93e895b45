/*
 * Answers rule questions with small functions over fixed tables: a gid, level or tribe goes in,
 * and a name, amount, time or unit comes out. Names, production, storage and units sit in arrays,
 * and a range check or clamp comes before each access by gid, level or unit index. Costs come from
 * the shared cost tables, and both the construction time and the highest level are worked out from
 * LevelCost instead of being stored. Those cost tables are filled on first use and not changed
 * here afterwards.
 */
#include "sim/GameData.h"

#include <cmath>

#include "util/CostTables.h"
#include "util/Records.h"

using velmo::util::CostTables;
using velmo::util::FillCostTables;
using velmo::util::NextLevelCost;
using velmo::util::Quad;

namespace sim {

namespace {

// clang-format off
const char* const kBuildingNames[] = {
    "",
    "Лесопилка", "Глиняный карьер", "Железный рудник", "Ферма",
    "Лесопильный завод", "Кирпичный завод", "Чугунолитейный завод", "Мельница", "Пекарня",
    "Склад", "Амбар", "Кузница оружия", "Кузница доспехов", "Арена",
    "Главное здание", "Пункт сбора", "Рынок", "Посольство", "Казарма",
    "Конюшня", "Мастерская", "Академия", "Тайник", "Ратуша",
    "Резиденция", "Дворец", "Сокровищница", "Торговая палата", "Большая казарма",
    "Большая конюшня", "Городская стена", "Земляной вал", "Изгородь", "Каменотёс",
    "Пивоварня", "Капканщик", "Таверна", "Большой склад", "Большой амбар",
    "Чудо света",
};

const int kProduction[] = {2, 5, 9, 15, 22, 33, 50, 70, 100, 145, 200,
                           280, 375, 495, 635, 800, 1000, 1300, 1600, 2000, 2450};

const int kCapacity[] = {kBaseCapacity, 1200, 1700, 2300, 3100, 4000, 5000, 6300, 7800, 9600, 11800,
                         14400, 17600, 21400, 25900, 31300, 37900, 45700, 55100, 66400, 80000};

// Rows follow the order Unit() maps the tribes to, and the unit number is row * 10 + column + 1:
// row 2, column 2 is unit 23.
const UnitKind kUnits[3][kUnitKinds] = {
    {{1, "Легионер", 6}, {2, "Преторианец", 5}, {3, "Империанец", 7}, {4, "Конный разведчик", 16},
     {5, "Конница императора", 14}, {6, "Конница Цезаря", 10}, {7, "Таран", 4},
     {8, "Огненная катапульта", 3}, {9, "Сенатор", 4}, {10, "Поселенец", 5}},
    {{11, "Дубинщик", 7}, {12, "Копейщик", 7}, {13, "Топорщик", 6}, {14, "Скаут", 9},
     {15, "Паладин", 10}, {16, "Всадник", 9}, {17, "Стенобитное орудие", 4}, {18, "Катапульта", 3},
     {19, "Вождь", 4}, {20, "Поселенец", 5}},
    {{21, "Фаланга", 7}, {22, "Мечник", 6}, {23, "Следопыт", 17}, {24, "Гром", 19},
     {25, "Друид-всадник", 16}, {26, "Конница", 13}, {27, "Таран", 4}, {28, "Требушет", 3},
     {29, "Предводитель", 5}, {30, "Поселенец", 5}},
};
// clang-format on

const CostTables& Tables() {
    // A function-local static is initialised once even when two threads ask first, so all callers
    // share one table.
    static const CostTables tables = FillCostTables();
    return tables;
}

// Seconds of construction per unit of resource the level costs.
constexpr double kSecondsPerCostUnit = 0.9;
// Each level of the main building shortens constructions by this share of their time.
constexpr double kMainBuildingShare = 0.05;

}  // namespace

std::string TribeName(Tribe tribe) {
    switch (tribe) {
        case Tribe::Romans:
            return "Римляне";
        case Tribe::Teutons:
            return "Германцы";
        case Tribe::Gauls:
            return "Галлы";
    }
    return {};
}

int WallGid(Tribe tribe) {
    switch (tribe) {
        case Tribe::Romans:
            return 31;
        case Tribe::Teutons:
            return 32;
        case Tribe::Gauls:
            return 33;
    }
    return 31;
}

std::string BuildingName(int gid) {
    if (gid < 1 || gid > kGidWonder) {
        return {};
    }
    // Entry 0 is an empty filler, so the gid is the index itself.
    return kBuildingNames[gid];
}

int FieldResource(int gid) {
    return gid >= 1 && gid <= 4 ? gid - 1 : -1;
}

int FieldProduction(int level) {
    constexpr int kRows = static_cast<int>(std::size(kProduction));
    if (level < 0) {
        return 0;
    }
    return kProduction[level < kRows ? level : kRows - 1];
}

int StorageCapacity(int level) {
    constexpr int kRows = static_cast<int>(std::size(kCapacity));
    // Level 0 adds nothing although row 0 holds 800; level 1 adds 1200, and level 25 reads the
    // last row, 80000.
    if (level <= 0) {
        return 0;
    }
    return kCapacity[level < kRows ? level : kRows - 1];
}

Quad LevelCost(int gid, int toLevel) {
    // The table function takes the level already standing: the cost of reaching level 5 is asked
    // as the step up from 4.
    return NextLevelCost(Tables(), gid, toLevel - 1);
}

int HighestLevel(int gid) {
    if (gid < 1 || gid > kGidWonder) {
        return 0;
    }
    int level = 0;
    // Climbs while either of the first two amounts is positive, so it ends only if the tables hold
    // no positive amount there past the top level.
    while (LevelCost(gid, level + 1)[0] > 0 || LevelCost(gid, level + 1)[1] > 0) {
        ++level;
    }
    return level;
}

double ConstructionSeconds(int gid, int toLevel, int mainBuildingLevel) {
    const Quad cost = LevelCost(gid, toLevel);
    double total = 0;
    for (int32_t amount : cost) {
        total += amount > 0 ? amount : 0;
    }
    // The main building is a divisor: costs totalling 1000 take 900 seconds at level 0, 600 at
    // level 10 (900 / 1.5) and 450 at level 20.
    return std::round(total * kSecondsPerCostUnit / (1.0 + kMainBuildingShare * mainBuildingLevel));
}

bool MayRepeat(int gid) {
    return gid == kGidWarehouse || gid == kGidGranary || gid == 23 || gid == 36 || gid == 38 || gid == 39;
}

const UnitKind& Unit(Tribe tribe, int index) {
    const int t = tribe == Tribe::Romans ? 0 : tribe == Tribe::Teutons ? 1 : 2;
    // An index outside 0..9 is clamped, so the hero's index 10 would give the last kind; the
    // hero's speed is kHeroSpeed instead. The reference points into a static table and stays
    // valid.
    return kUnits[t][index < 0 ? 0 : index >= kUnitKinds ? kUnitKinds - 1 : index];
}

}  // namespace sim
