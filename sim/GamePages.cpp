/*
 * Builds the bare resource page for a server without a game, escaping the user name because
 * HtmlPage inserts its body as markup, and passes page registration on to RegisterGameRoutes.
 */
#include "sim/GamePages.h"

#include <string>

#include "sim/Account.h"
#include "sim/GameRoutes.h"
#include "sim/Http.h"

namespace sim {

std::string AccountOnlyResourcePage(const Account& account, int villageId) {
    const std::string body = "<h1>Деревня</h1>\n<p id=\"player\">" + HtmlEscape(account.userName) +
                             "</p>\n<p id=\"village\">newdid=" + std::to_string(villageId) + "</p>";
    return HtmlPage("Ресурсы", body);
}

void RegisterGamePages(GameServer& server) {
    RegisterGameRoutes(server);
}

}  // namespace sim
