#pragma once

#include <string>
#include <string_view>

#include "util/Records.h"

namespace velmo::pages {

// The player's profile and the village list, read from the profile page (spieler.php?uid=) and
// from the resource page (dorf1.php). Missing markers give empty texts, 0 and the "-" alliance,
// never an error; only a number cell that is no number raises ConversionError.

// "spieler.php?uid=" and the player's number, up to the first `">` after it; empty when absent.
std::string ProfileLink(std::string_view page);

// Fills all six fields of `info` from a profile page; the name, tribe and alliance as CleanName
// gives them.
void ReadProfile(std::string_view page, util::Tuser_info& info);

// The profile label's caption: six lines joined by a single carriage return (no line feed).
std::string ProfileText(const util::Tuser_info& info);

// Sets name and selectSuffix of villages 0 to n-1 from the village list after `href="dorf3.php"`;
// changes nothing when the page has no list (a player with one village). Each village's entry runs
// from its "?newdid=" link to the next one, and nothing is read past it. Villages beyond the last
// link get an empty suffix and name; names are kept as CleanName gives them; entries beyond the table's
// length are never written.
void ReadVillageList(std::string_view page, util::TVillage& villages, int n);

// The selectSuffix ("?newdid=" and the number) of the village the village list marks as the one
// shown (its link carries class="active_vl"); empty when the page has no list or marks none.
std::string ActiveVillageSuffix(std::string_view page);

// The current village's name from `<div class="dname"><h1>` as CleanName gives it; empty when absent.
std::string ReadVillageName(std::string_view page);

}  // namespace velmo::pages
