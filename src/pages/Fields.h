#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "util/Records.h"

namespace velmo::util {
class EventLog;
struct CostTables;
}  // namespace velmo::util

namespace velmo::pages {

// The eighteen resource fields of the resource page (dorf1.php), the cost a building page
// (build.php?id=N) states for the next level, and what a village lacks for a cost and how long
// it waits for it. Readers write only the records they are given; a slot number from the page
// outside 0..40 is skipped, never written.

// Fills towns 1..18 of village `v` from the image map `<map name="rx">` and the village type
// `<div id="fN">`: id, title and level from each area, then gid from the village type and the next
// level's cost, lack and wait. Without a known village type the log gets "Тип деревни не определен"
// and the fields keep their earlier gid, cost, lack and wait. `v` must index `state.villages`.
void ReadResourceFields(util::GameState& state, int v, std::string_view page, const util::CostTables& tables,
                        util::EventLog& log);

// The next level's cost as the building page states it, in resource order. For a slot 1..40 that
// holds no building (gid 0) in the current village the cost is 0 0 0 0 without looking at the
// page; slot 0 (or any number outside 1..40) always reads the page. An amount of 0 (or missing)
// makes cost[0] the kCostUnreadable marker, the others keep what was read.
void ReadBuildCost(const util::GameState& state, int slot, std::string_view page, util::Quad& cost);

// For each resource, how much of `cost` the stock does not cover (never negative), and the wait
// in days until production covers all of it. A lacking resource whose production is zero or
// negative waits kWaitNever; a resource with nothing lacking waits 0 whatever its production.
void ComputeLack(const std::array<util::resource, 4>& res, const util::Quad& cost, util::Quad& lack,
                 double& waitTime);
void ComputeLack(const util::GameState& state, int v, const util::Quad& cost, util::Quad& lack,
                 double& waitTime);

// ReadBuildCost, then ComputeLack for village `v` with the cost just read.
void ReadBuildCostAndLack(const util::GameState& state, int v, int slot, std::string_view page,
                          util::Quad& cost, util::Quad& lack, double& waitTime);

}  // namespace velmo::pages
