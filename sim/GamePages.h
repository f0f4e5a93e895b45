#pragma once

namespace sim {

class GameServer;

// The game's own pages. Each shows the login form instead when the request carries no open session.
//
//   GET /dorf1.php[?newdid=N]   the resource page of the current village; newdid makes village N
//                               the current one
void RegisterGamePages(GameServer& server);

}  // namespace sim
