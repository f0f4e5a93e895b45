#pragma once

#include <string>
#include <string_view>

#include "util/Records.h"

namespace velmo::pages {

// The troops that stand in a village, from the troop-sending page (a2b.php). Each unit is a block:
// its picture `<img class="unit" src="img/un/u/N.gif" title="...">`, its input
// `<input class="fm" name="tN" ...>`, and, when the village has any, a link `<a href="#" ...
// value=COUNT; ...>` before the next picture.

// Rewrites the village's troop table: entries 0..9 the units in ascending unitType, entry 10 the
// hero ("Герой", unitType 99 when the page shows an eleventh block, else the no-hero entry).
// Entries the page does not reach keep their contents; blocks beyond the eleventh are ignored.
void ReadTroops(std::string_view page, util::Village& village);

// Column 0 of the troop grid for row r (1..11): the entry's title and " (t<r>)".
std::string TroopCaption(const util::army& unit, int row);

}  // namespace velmo::pages
