#include "sim/GamePages.h"

#include <cstdlib>
#include <string>

#include <httplib.h>

#include "sim/Account.h"
#include "sim/Http.h"
#include "sim/Login.h"
#include "sim/Server.h"

namespace sim {

namespace {
constexpr const char* kHtml = "text/html; charset=utf-8";
}

void RegisterGamePages(GameServer& server) {
    httplib::Server& http = server.http();

    http.Get("/dorf1.php", [&server](const httplib::Request& req, httplib::Response& res) {
        auto lock = server.lockState();
        Account& account = server.account();
        Session* session = CurrentSession(account, req);
        if (session == nullptr) {
            res.set_content(LoginFormPage(account), kHtml);
            return;
        }
        if (req.has_param("newdid")) {
            session->villageId = std::atoi(req.get_param_value("newdid").c_str());
        }
        const std::string body = "<h1>Деревня</h1>\n<p id=\"player\">" + HtmlEscape(account.userName) +
                                 "</p>\n<p id=\"village\">newdid=" + std::to_string(session->villageId) +
                                 "</p>";
        res.set_content(HtmlPage("Ресурсы", body), kHtml);
    });
}

}  // namespace sim
