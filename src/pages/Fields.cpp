/*
 * Fills the field records from the resource page, reads a building's cost, and works out what a
 * village lacks for it and how long it must wait. ReadResourceFields works in two stages: area
 * links give id, title and level, then the village type gives each gid, from which cost, lack and
 * wait follow. ComputeLack uses the village's resources as they stand, so those must be up to date
 * before the fields are read.
 */
#include "pages/Fields.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "pages/PageWalk.h"
#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Text.h"

namespace velmo::pages {

using namespace util;

namespace {

constexpr int kFieldCount = 18;

bool IsSlot(int id) {
    return id >= 0 && id < kSlotCount;
}

// Used when a village number is out of range, so that the lack is computed without indexing past
// the villages.
const std::array<resource, 4> kNoResources{};

}  // namespace

void ReadResourceFields(GameState& state, int v, std::string_view page, const CostTables& tables,
                        EventLog& log) {
    if (v < 0 || static_cast<std::size_t>(v) >= state.villages.size()) {
        return;
    }
    std::array<town, kSlotCount>& towns = state.villages[v].towns;

    // A page without the map loses its first 14 characters instead; the passes then read whatever
    // area links follow.
    DropThrough(page, "<map name=\"rx\">", 14);
    // The slot comes from the link and not from the pass, so areas may appear in any order. Both
    // cuts run before the slot check, so a skipped area's title is not left for the next pass.
    for (int pass = 0; pass < kFieldCount; ++pass) {
        const int id = IntFromText(CutBetween("href=\"build.php?id=", "\"", page));
        const std::string_view title = CutBetween("title=\"", "\">", page);
        if (!IsSlot(id)) {
            continue;
        }
        towns[id].id = id;
        towns[id].title = std::string(title);
        towns[id].level = IntFromText(towns[id].title);
    }

    const std::string_view typeText = CutBetween("<div id=\"f", "\">", page);
    // A type the field table does not know is treated like a missing one: guessing the field kinds
    // would give every field a wrong cost, while the earlier ones are at worst stale.
    const int type = typeText.empty() ? -1 : IntFromText(typeText);
    if (FieldType(type, 1) < 0) {
        log.LogLine("Тип деревни не определен");
        return;
    }
    // Runs after the title loop because the cost depends on the level read there as well as on the
    // gid.
    for (int k = 1; k <= kFieldCount; ++k) {
        town& field = towns[k];
        field.gid = FieldType(type, k);
        field.cost = NextLevelCost(tables, field.gid, field.level);
        ComputeLack(state.villages[v].resources, field.cost, field.lack, field.waitTime);
    }
}

void ReadBuildCost(const GameState& state, int slot, std::string_view page, Quad& cost) {
    DropThroughFirstCharacterOf(page, "<table class=\"f10\"><tr><td><img class=\"res\" src=\"");
    const bool currentKnown =
        state.currentVillage >= 0 && static_cast<std::size_t>(state.currentVillage) < state.villages.size();
    if (slot > 0 && slot < kSlotCount && currentKnown &&
        state.villages[state.currentVillage].towns[slot].gid == 0) {
        cost = {0, 0, 0, 0};
        return;
    }
    cost[0] = IntFromText(CutBetween("img/un/r/1.gif\">", "|", page));
    cost[1] = IntFromText(CutBetween("img/un/r/2.gif\">", "|", page));
    cost[2] = IntFromText(CutBetween("img/un/r/3.gif\">", "|", page));
    cost[3] = IntFromText(CutBetween("img/un/r/4.gif\">", "|", page));
    // Amounts of 70, 0, 60, 20 end as kCostUnreadable, 0, 60, 20. The early return above keeps an
    // empty slot's four zeros from being marked this way.
    if (std::find(cost.begin(), cost.end(), 0) != cost.end()) {
        cost[0] = kCostUnreadable;
    }
}

void ComputeLack(const std::array<resource, 4>& res, const Quad& cost, Quad& lack, double& waitTime) {
    double longestHours = 0;
    for (int k = 0; k < 4; ++k) {
        // In 64 bits: a page may state any 32-bit stock, and the difference must not wrap.
        const int64_t missing = static_cast<int64_t>(cost[k]) - res[k].stock;
        lack[k] = static_cast<int32_t>(std::clamp<int64_t>(missing, 0, std::numeric_limits<int32_t>::max()));
        double hours = 0;
        if (lack[k] > 0) {
            // kWaitNever is in days, so it is scaled to hours here and the final division by 24
            // restores it.
            hours = res[k].perHour > 0 ? static_cast<double>(lack[k]) / res[k].perHour : kWaitNever * 24;
        }
        longestHours = std::max(longestHours, hours);
    }
    // Resources accumulate side by side, so the longest wait decides, not the sum. Lacking 120 at
    // 40 per hour takes 3 hours, or 0.125 days, if no other resource takes longer.
    waitTime = longestHours / 24;
}

void ComputeLack(const GameState& state, int v, const Quad& cost, Quad& lack, double& waitTime) {
    const bool known = v >= 0 && static_cast<std::size_t>(v) < state.villages.size();
    ComputeLack(known ? state.villages[v].resources : kNoResources, cost, lack, waitTime);
}

// The slot is judged by state.currentVillage, while the lack is measured against village v.
void ReadBuildCostAndLack(const GameState& state, int v, int slot, std::string_view page, Quad& cost,
                          Quad& lack, double& waitTime) {
    ReadBuildCost(state, slot, page, cost);
    ComputeLack(state, v, cost, lack, waitTime);
}

}  // namespace velmo::pages
