#pragma once

#include <string>
#include <string_view>

#include "sim/Game.h"

namespace sim {

// The game's pages as pure functions of the game state at the game's "now", for the current
// village. They keep every marker the program's readers look for, in the order the readers walk
// (tests/fixtures/pages/README.md lists them); the rest is free decoration.

// dorf1.php: resource bar, the field map, the village type, the constructions in progress with
// their count-downs, the profile link and, with more than one village, the village list.
std::string ResourcePage(const Game& game);

// dorf2.php: twenty building images for slots 19..38 (b for one under construction, iso for an
// empty place), the rally point, slot 40's class and the map of slots 19..40.
std::string CentrePage(const Game& game);

// build.php?id=N: the building and the cost of its next level with the construction link when the
// construction can start now; on an empty place, the buildings that may go up there, each with a
// heading, its cost and its link.
std::string BuildPage(const Game& game, int slot);

// build.php?gid=0: the buildings that may go up on the village's first empty place.
std::string NewBuildingListPage(const Game& game);

// spieler.php?uid=N: a player's profile; a page without a profile for an unknown number.
std::string ProfilePage(const Game& game, int uid);

// a2b.php: the units of the current village with their inputs and counts, the hidden input, the
// target inputs and the troops under way; `notice`, when given, is the refusal of a form.
std::string TroopPage(const Game& game, std::string_view notice = {});

// The answer to an accepted first form: target and player links, the troops, the travel time and
// the fifteen hidden inputs of the second form.
std::string ConfirmationPage(const Game& game, const PendingSend& send);

// dorf3.php: an overview of the player's villages.
std::string OverviewPage(const Game& game);

// The hidden input of the troop page that the first form must send back.
HiddenField TroopPageHiddenInput();

}  // namespace sim
