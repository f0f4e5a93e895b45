#pragma once

#include <array>
#include <string_view>

#include "util/Records.h"

namespace velmo::util {
class Clock;
}  // namespace velmo::util

namespace velmo::pages {

// The resource bar of the resource page (dorf1.php): per resource the production per hour in the
// element's title and the text «stock/capacity». The elements come in the order l4 (wood), l3
// (clay), l2 (iron), l1 (crop) after `id="lres0"`; wood, clay and iron share one capacity.

// Fills the four records and sets `resStamp` to the clock's now. Returns false, changing nothing
// (not even the stamp), when the page has no resource bar; the caller then redraws nothing.
bool ReadResources(std::string_view page, std::array<util::resource, 4>& res, double& resStamp,
                   const util::Clock& clock);

}  // namespace velmo::pages
