#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Records.h"

namespace velmo::util {
struct CostTables;
class EventLog;
}  // namespace velmo::util

namespace velmo::pages {

// The village centre page (dorf2.php) and the list of buildings that could go up on an empty slot
// (build.php?gid=0).

// Fetches a page: the answer's text, or an empty text when the request failed.
using PageFetch = std::function<std::string(const std::string& url, const std::string& referer)>;

// Fills towns 19..40 of village `v`: building types from the twenty building images (slot 39 is
// always type 16, slot 40 from the `d2_x d2_N` class), then id, title and level from the areas of
// `<map name="map1">`, then the next level's cost, lack and wait. A title of a building under
// construction starts with ">>> ". When slot 40 holds nothing, its cost comes from its building
// page (NeedsSlot40Page, ReadSlot40Page). An area link that is no integer raises ConversionError;
// one outside 0..40 is skipped. `v` must index `state.villages`.
void ReadVillageCentre(util::GameState& state, int v, std::string_view page, const util::CostTables& tables);

// After ReadVillageCentre: slot 40 of village `v` holds nothing, so its cost is read from its
// building page, state.buildUrl + "40", fetched with the centre page as referrer.
bool NeedsSlot40Page(const util::GameState& state, int v);
// Slot 40's cost, lack and wait from its building page (an empty text for a failed request).
void ReadSlot40Page(util::GameState& state, int v, std::string_view buildingPage);

// ReadVillageCentre with slot 40's building page, when it needs one, fetched by `fetch` (may be
// empty: then read as a failed request).
void ReadVillageCentre(util::GameState& state, int v, std::string_view page, const util::CostTables& tables,
                       const PageFetch& fetch);

// One entry of the new-building list, as the new-building grid shows it.
struct NewBuildingRow {
    int row = 0;  // 1-based, the grid row
    std::string name;
    util::Quad cost{};
    util::Quad lack{};
    double waitTime = 0;  // days
};

// The most entries the new-building list is read to. The game has about forty building types and
// lists only those that could go up, so a real list holds a few dozen; a page that lists more is no
// list the player could use, and its rows would only fill the grid.
inline constexpr std::size_t kNewBuildingsCap = 100;

// One row per `<h2>` heading, each with the cost of the cost table in its own entry (up to the next
// heading; -1 0 0 0 without one) and village `v`'s lack and wait for that cost. Always at least one
// row, even for a page without headings; at most kNewBuildingsCap, with a line in `log` when the
// page lists more. Each cost is read as the page states it, whatever slot of the village shares the
// entry's number.
std::vector<NewBuildingRow> ReadNewBuildings(const util::GameState& state, int v, std::string_view page,
                                             util::EventLog& log);

}  // namespace velmo::pages
