#pragma once

#include <string>
#include <string_view>

#include "sim/Game.h"

namespace sim {

// Pieces the game's pages share.

// The page up to and including the top navigation (with the profile link), and its end.
std::string PageStart(const Game& game, std::string_view title);
std::string PageEnd();

// The resource bar of a village: `id="lres0"`, then l4 (wood), l3 (clay), l2 (iron), l1 (crop),
// each `<td id=lN title=PRODUCTION>STOCK/CAPACITY</td>`.
std::string ResourceBar(const Game& game, const GameVillage& v);

// The list of the player's villages, the shown one's link marked class="active_vl"; empty for a
// player with one village.
std::string VillageList(const Game& game);

// The cost table of a level: four amounts with thousands separators, each followed by " | ", the
// upkeep and the construction time.
std::string CostTable(const Game& game, const GameVillage& v, int gid, int toLevel);

// 1250 as "1,250".
std::string GroupedNumber(long long value);

// The time of day, "H:mm:ss", at which game second `at` falls.
std::string TimeOfDayText(const Game& game, double at);

// "Лесопилка уровень 3"; an empty place "Стройплощадка".
std::string SlotTitle(const GameVillage& v, int slot);

}  // namespace sim
