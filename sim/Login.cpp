/*
 * Hands out login forms and accepts or refuses the posts made from them. Each page view has the
 * account issue a form, and the post is later matched to that form through its login value, so the
 * account is the state shared between the two requests. A refused post leaves its reason in the
 * account and gets a new form, while an accepted one opens a session whose id goes out in a
 * cookie. Both handlers take the server's state lock before they touch the account.
 */
#include "sim/Login.h"

#include <vector>

#include <httplib.h>

#include "sim/Account.h"
#include "sim/Http.h"
#include "sim/Server.h"

namespace sim {

namespace {
constexpr const char* kHtml = "text/html; charset=utf-8";
}

// Issuing a form changes the account, so the caller must hold the state lock. Only the notice is
// escaped; the form's names and its login value go into the markup as they are.
std::string LoginFormPage(Account& account, std::string_view notice) {
    const LoginForm form = account.IssueLoginForm();
    std::string body;
    body +=
        "<div id=\"search\"><form action=\"search.php\" method=\"get\">"
        "<input class=\"fm fm110\" type=\"text\" name=\"q\" value=\"\" maxlength=\"20\"> "
        "<input type=\"hidden\" name=\"s\" value=\"1\">Найти игрока</form></div>\n";
    if (!notice.empty()) {
        body += "<p class=\"error\">" + HtmlEscape(notice) + "</p>\n";
    }
    body += "<form method=\"post\" name=\"snd\" action=\"dorf1.php\">\n";
    body += "<input type=\"hidden\" name=\"w\" value=\"\">\n";
    body += "<input type=\"hidden\" name=\"login\" value=\"" + form.loginValue + "\">\n";
    body += "<input type=\"hidden\" name=\"ref\" value=\"start\">\n";
    body += "<table><tr><td>Имя:</td><td><input class=\"fm fm110\" type=\"text\" name=\"" +
            form.accountField + "\" value=\"\" maxlength=\"15\"></td></tr>\n";
    body += "<tr><td>Пароль:</td><td><input class=\"fm fm110\" type=\"password\" name=\"" +
            form.passwordField + "\" value=\"\" maxlength=\"20\"></td></tr></table>\n";
    // A form with an empty hidden name gets no input here, yet its post must still carry an empty
    // pair in that place, because CheckLoginPost compares field 5 either way.
    if (!form.hiddenField.empty()) {
        body += "<input type=\"hidden\" name=\"" + form.hiddenField + "\" value=\"\">\n";
    }
    body += "<p><input type=\"checkbox\" name=\"autologin\" value=\"ja\"> Запомнить меня</p>\n";
    body += "<p><input type=\"image\" name=\"s1\" value=\"Войти\" src=\"img/login.gif\"></p>\n";
    body += "</form>";
    return HtmlPage("Вход в игру", body);
}

std::string CheckLoginPost(const Account& account, std::string_view body) {
    const std::vector<FormField> fields = ParseFormBody(body);
    // This check comes first because the fixed indexes 0 to 7 below rely on it.
    if (fields.size() != 8) {
        return "expected 8 fields, got " + std::to_string(fields.size());
    }
    if (body.empty() || body.back() != '&') {
        return "the body does not end with '&'";
    }
    if (fields[0] != FormField{"w", "1280:1024"}) {
        return "field 1 is not w=1280:1024";
    }
    if (fields[1].first != "login") {
        return "field 2 is not login";
    }
    // The login value selects the issued form, so it must be resolved before fields 3 to 5 can be
    // compared with that form's names.
    const std::optional<LoginForm> form = account.FindLoginForm(fields[1].second);
    if (!form) {
        return "unknown login value '" + fields[1].second + "'";
    }
    if (fields[2].first != form->accountField) {
        return "field 3 is '" + fields[2].first + "', not the account field";
    }
    if (fields[3].first != form->passwordField) {
        return "field 4 is '" + fields[3].first + "', not the password field";
    }
    if (fields[4] != FormField{form->hiddenField, ""}) {
        return "field 5 is '" + fields[4].first + "=" + fields[4].second + "', not the empty hidden field";
    }
    if (fields[5] != FormField{"autologin", "ja"} || fields[6] != FormField{"s1.x", "0"} ||
        fields[7] != FormField{"s1.y", "0"}) {
        return "fields 6 to 8 are not autologin=ja, s1.x=0, s1.y=0";
    }
    if (fields[2].second != account.userName) {
        return "unknown account '" + fields[2].second + "'";
    }
    // A refused login gives the same reason as a wrong password, so lastLoginError does not tell
    // the two apart.
    if (fields[3].second != account.password || account.refuseLogins) {
        return "wrong password";
    }
    return {};
}

// Returns null without a lookup when the cookie value is empty.
Session* CurrentSession(Account& account, const httplib::Request& request) {
    const std::string id = CookieValue(request, kSessionCookie);
    return id.empty() ? nullptr : account.FindSession(id);
}

void RegisterLoginPages(GameServer& server) {
    httplib::Server& http = server.http();

    http.Get("/login.php", [&server](const httplib::Request&, httplib::Response& res) {
        auto lock = server.lockState();
        res.set_content(LoginFormPage(server.account()), kHtml);
    });

    http.Post("/dorf1.php", [&server](const httplib::Request& req, httplib::Response& res) {
        // The lock is held until the handler returns, so the check, the stored reason and the new
        // session form one step for other requests.
        auto lock = server.lockState();
        Account& account = server.account();
        // An accepted post stores an empty text, which also clears the reason left by an earlier
        // refusal.
        account.lastLoginError = CheckLoginPost(account, req.body);
        if (!account.lastLoginError.empty()) {
            res.set_content(LoginFormPage(account, "Неверное имя или пароль"), kHtml);
            return;
        }
        const std::string session = account.OpenSession();
        // One cookie without a path and one with: the client must keep both for every page.
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session + "; HttpOnly");
        // The library's set_header adds a header instead of replacing one of the same name, so
        // both cookies are sent.
        res.set_header("Set-Cookie", "lang=ru; Path=/");
        res.set_redirect("dorf1.php", 302);
    });
}

}  // namespace sim
