/*
 * Connects the game's URLs to the page builders and to the actions that change the game.
 * RegisterGameRoutes hands each handler to Serve, which wraps it in the shared steps: fault check,
 * state lock, session check, update of the game, village switch. Only then does the handler run,
 * first carrying out an action such as a construction link or a troop form, then rendering the
 * page from the resulting state. Bad input is noted in game.formProblems and still answered with a
 * normal page, not an HTTP error.
 */
#include "sim/GameRoutes.h"

#include <functional>
#include <string>

#include <httplib.h>

#include "sim/Faults.h"
#include "sim/GamePages.h"
#include "sim/Login.h"
#include "sim/Pages.h"
#include "sim/SendForms.h"
#include "sim/Server.h"

namespace sim {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// A query value; a link taken from the page unchanged sends "&amp;c=..", which arrives as "amp;c".
bool HasParam(const httplib::Request& req, const std::string& name) {
    return req.has_param(name.c_str()) || req.has_param(("amp;" + name).c_str());
}

std::string Param(const httplib::Request& req, const std::string& name) {
    // The plain name wins when both spellings are present; when neither is, the result is an empty
    // string.
    if (req.has_param(name.c_str())) {
        return req.get_param_value(name.c_str());
    }
    return req.get_param_value(("amp;" + name).c_str());
}

// A whole decimal number, or `fallback`.
int IntParam(const httplib::Request& req, const std::string& name, int fallback) {
    const std::string text = Param(req, name);
    // Nine characters at most keep the value within 999999999, so the multiplication below cannot
    // overflow an int. The sign counts as one of the nine.
    if (text.empty() || text.size() > 9) {
        return fallback;
    }
    int value = 0;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and would otherwise come out as 0.
    if (i == text.size()) {
        return fallback;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return fallback;
        }
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

using GameHandler = std::function<void(Game&, const httplib::Request&, httplib::Response&)>;

// Registers a game page: the session check, the game brought up to now and the village switch
// come first, all under the state lock.
void Serve(GameServer& server, const char* path, bool post, GameHandler handler) {
    // The route outlives this call, so it owns copies of the handler and the path; as a
    // std::string, the path is compared by content below. The server is held by reference and must
    // outlive its routes.
    auto route = [&server, handler = std::move(handler), path = std::string(path)](
                     const httplib::Request& req, httplib::Response& res) {
        // Leaves before the lock and the update, so a faulted request changes nothing in the game
        // and its response stays as it is.
        if (CurrentRequestFaulted()) {
            return;
        }
        // Held until the lambda returns, so the action and the page rendered after it work on the
        // same state.
        auto lock = server.lockState();
        Account& account = server.account();
        Session* session = CurrentSession(account, req);
        // The handler is not run, so an action carried by the link is dropped and not kept for
        // after the login.
        if (session == nullptr) {
            res.set_content(LoginFormPage(account), kHtml);
            return;
        }
        Game& game = server.game();
        if (game.empty()) {
            if (path != "/dorf1.php") {
                res.status = 404;
                res.set_content("no account loaded", "text/plain");
                return;
            }
            if (req.has_param("newdid")) {
                // The present choice is the fallback, so a malformed number leaves the session's
                // village as it was.
                session->villageId = IntParam(req, "newdid", session->villageId);
            }
            res.set_content(AccountOnlyResourcePage(account, session->villageId), kHtml);
            return;
        }
        // Must precede the handler, which would otherwise check and change a game still standing
        // at an earlier time.
        game.Update();
        // The order of the two tests matters: TakeIgnoredSwitch is called only for requests that
        // really name a village.
        if (req.has_param("newdid") && !server.TakeIgnoredSwitch()) {
            game.SelectVillage(IntParam(req, "newdid", 0));
        }
        handler(game, req, res);
    };
    if (post) {
        server.http().Post(path, route);
    } else {
        server.http().Get(path, route);
    }
}

// Sorts a link into one of three actions, and the order of the tests decides: "d" cancels, "id"
// puts up a new building, and otherwise "a" is the slot to raise. "d" comes first because cancel
// links carry an "a" too. The meaning of "a" changes with the case: on the centre page a=10&id=30
// calls StartConstruction with slot 30 and gid 10, while a=19 alone gives slot 19 and gid 0.
void ConstructionLink(Game& game, const httplib::Request& req, bool fieldsPage) {
    const std::string page = fieldsPage ? "dorf1.php" : "dorf2.php";
    const int a = IntParam(req, "a", -1);
    const std::string code = Param(req, "c");
    GameVillage& village = game.current();
    if (HasParam(req, "d")) {
        game.CancelConstruction(village, IntParam(req, "d", 0), code);
        return;
    }
    if (HasParam(req, "id")) {
        const int slot = IntParam(req, "id", -1);
        // New buildings go on slots 19..40 only, so an "id" on the fields page is refused whatever
        // its value.
        if (fieldsPage || slot < kFirstCentreSlot || slot >= kSlots) {
            game.formProblems.push_back(page + " new-building link names slot " + Param(req, "id"));
            return;
        }
        game.StartConstruction(village, slot, a, code);
        return;
    }
    // A missing or malformed "a" arrives as -1, which fits neither range and is reported like a
    // wrong slot.
    const bool slotFits = fieldsPage ? (a >= 1 && a <= kFieldSlots) : (a >= kFirstCentreSlot && a < kSlots);
    if (!slotFits) {
        game.formProblems.push_back(page + " construction link names slot " + Param(req, "a"));
        return;
    }
    game.StartConstruction(village, a, 0, code);
}

// Both steps of sending troops post to the same address, and the body tells them apart. The first
// form is checked, probed and answered with the confirmation page; the second is checked and then
// confirmed. Every failure returns to the troop page with a notice.
void AnswerTroopForm(Game& game, const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> problems;
    if (IsFirstSendForm(req.body)) {
        SendRequest request;
        PendingSend pending;
        if (!CheckFirstSendForm(req.body, TroopPageHiddenInput(), request, problems)) {
            game.formProblems.insert(game.formProblems.end(), problems.begin(), problems.end());
            // The form failed before any call to the game, so the notice is set here; after
            // ProbeSend or ConfirmSend fails, the page shows what game.lastRefusal holds by then.
            game.lastRefusal = "Неверные данные формы";
            res.set_content(TroopPage(game, game.lastRefusal), kHtml);
            return;
        }
        if (!game.ProbeSend(game.current(), request, pending)) {
            res.set_content(TroopPage(game, game.lastRefusal), kHtml);
            return;
        }
        res.set_content(ConfirmationPage(game, pending), kHtml);
        return;
    }
    std::vector<HiddenField> fields;
    if (!CheckSecondSendForm(req.body, fields, problems)) {
        game.formProblems.insert(game.formProblems.end(), problems.begin(), problems.end());
        game.lastRefusal = "Неверные данные формы";
        res.set_content(TroopPage(game, game.lastRefusal), kHtml);
        return;
    }
    if (!game.ConfirmSend(fields)) {
        res.set_content(TroopPage(game, game.lastRefusal), kHtml);
        return;
    }
    res.set_content(TroopPage(game), kHtml);
}

}  // namespace

void RegisterGameRoutes(GameServer& server) {
    Serve(server, "/dorf1.php", false, [](Game& game, const httplib::Request& req, httplib::Response& res) {
        // The action runs before the page is built, so the answer already reflects it.
        if (HasParam(req, "a") || HasParam(req, "d")) {
            ConstructionLink(game, req, true);
        }
        res.set_content(ResourcePage(game), kHtml);
    });
    Serve(server, "/dorf2.php", false, [](Game& game, const httplib::Request& req, httplib::Response& res) {
        if (HasParam(req, "a")) {
            ConstructionLink(game, req, false);
        }
        res.set_content(CentrePage(game), kHtml);
    });
    Serve(server, "/dorf3.php", false, [](Game& game, const httplib::Request&, httplib::Response& res) {
        res.set_content(OverviewPage(game), kHtml);
    });
    Serve(server, "/build.php", false, [](Game& game, const httplib::Request& req, httplib::Response& res) {
        // Compared as text, so only an exact "0" asks for the list; a gid of "00" or "x" falls
        // through to the building page of "id".
        if (req.has_param("gid") && Param(req, "gid") == "0") {
            res.set_content(NewBuildingListPage(game), kHtml);
            return;
        }
        res.set_content(BuildPage(game, IntParam(req, "id", 0)), kHtml);
    });
    Serve(server, "/spieler.php", false, [](Game& game, const httplib::Request& req, httplib::Response& res) {
        res.set_content(ProfilePage(game, IntParam(req, "uid", 0)), kHtml);
    });
    Serve(server, "/a2b.php", false, [](Game& game, const httplib::Request&, httplib::Response& res) {
        res.set_content(TroopPage(game), kHtml);
    });
    Serve(server, "/a2b.php", true, AnswerTroopForm);
}

}  // namespace sim
