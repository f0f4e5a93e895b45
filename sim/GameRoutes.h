#pragma once

namespace sim {

class GameServer;

// The game's pages and actions. Every one answers the login form when the request carries no open
// session, brings the game up to its clock's "now" first, and accepts "newdid=N" to make village N
// the current one. Query values of the construction links are read whether the client sends the
// link's "&amp;" as it stands in the page or decoded to "&".
//
//   GET  /dorf1.php[?newdid=N]          resource page of the current village
//   GET  /dorf1.php?a=SLOT&c=CODE       starts the next level of field SLOT, then the resource page
//   GET  /dorf1.php?d=ID&a=0&c=CODE     cancels construction ID, then the resource page
//   GET  /dorf2.php                     village centre
//   GET  /dorf2.php?a=SLOT&c=CODE       starts the next level of centre building SLOT
//   GET  /dorf2.php?a=GID&id=SLOT&c=CODE  starts a new building GID on the empty place SLOT
//   GET  /dorf3.php                     overview of the villages
//   GET  /build.php?id=N                building page of slot N
//   GET  /build.php?gid=0               the buildings that may go up on the first empty place
//   GET  /spieler.php?uid=N             a player's profile
//   GET  /a2b.php                       troop page of the current village
//   POST /a2b.php                       first troop form (answered by the confirmation page or the
//                                       troop page with the refusal notice), or second troop form
//                                       (the troops leave; answered by the troop page)
//
// Without an account loaded (a game with no villages) the resource page is a bare page that names
// the session's chosen village, and the other game pages answer 404.
void RegisterGameRoutes(GameServer& server);

}  // namespace sim
