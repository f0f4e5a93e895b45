#pragma once

#include <string>

namespace sim {

class Account;
class GameServer;

// The game's own pages (sim/GameRoutes.h lists them). Each shows the login form instead when the
// request carries no open session.
void RegisterGamePages(GameServer& server);

// The resource page of a server that has no game loaded: the player and the village number the
// session chose with "newdid" (0 until one is chosen).
std::string AccountOnlyResourcePage(const Account& account, int villageId);

}  // namespace sim
