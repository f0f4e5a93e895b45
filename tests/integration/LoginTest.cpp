/*
 * Checks logging in, logging in again and switching villages against a game server that the test
 * itself controls. The tests prepare the state, the settings and sometimes the server's account,
 * run the call to its end on the pump, and then compare what it left behind: the page, the log
 * lines and the requests the server recorded. A good login is a fetch of the login page, a post to
 * dorf1.php and a fetch of dorf1.php. The switch tests start from such a login with the request
 * list cleared, so they see only their own traffic. The server's account is read and changed under
 * the lock from lockState.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPump.h"
#include "TransportTestSupport.h"
#include "session/Login.h"
#include "sim/Account.h"
#include "sim/Login.h"
#include "util/Records.h"

using velmo::util::GameState;
using namespace velmo::session;

namespace {

// Sets up a login that succeeds: the URLs point at the test server and the name and password are
// ones it accepts. A test then spoils just the one thing it is about. The page names are appended
// directly, so baseUrl has to end with a slash.
class LoginTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        state.baseUrl = server.baseUrl();
        state.loginUrl = state.baseUrl + "login.php";
        state.dorf1Url = state.baseUrl + "dorf1.php";
        settings.userName = "player";
        settings.password = "secret";
    }

    std::string LastLoginError() {
        // The returned string is copied while the lock is still held, since locals are destroyed
        // only after the return value is made.
        auto lock = server.lockState();
        return server.account().lastLoginError;
    }

    // Method and target of every request the server received.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        for (const sim::RecordedRequest& r : server.requests()) {
            // The target keeps its query, so a village switch reads "GET /dorf1.php?newdid=7".
            lines.push_back(r.method + " " + r.target);
        }
        return lines;
    }

    GameState state;
    LoginSettings settings;
    std::string page;  // the page the call under test gives back
};

TEST_F(LoginTest, CorrectAccountLogsIn) {
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
    EXPECT_EQ(page.find(kLoginFormMarker), std::string::npos);
    EXPECT_NE(page.find("<h1>Деревня</h1>"), std::string::npos);
    EXPECT_TRUE(log.lines().empty());

    const auto records = server.requests();
    // Fatal on a mismatch, because the lines below index the three records.
    ASSERT_EQ(Requests(), (std::vector<std::string>{"GET /login.php", "POST /dorf1.php", "GET /dorf1.php"}));
    EXPECT_EQ(records[0].header("Referer"), searchEngineUrl);
    EXPECT_EQ(records[0].header("User-Agent"), kUserAgent);
    EXPECT_EQ(records[1].header("Referer"), state.loginUrl);
    EXPECT_EQ(records[1].version, "HTTP/1.0");
    EXPECT_NE(records[2].header("Cookie").find(std::string(sim::kSessionCookie) + "="), std::string::npos);
}

TEST_F(LoginTest, WrongPasswordFailsWithoutALogLine) {
    settings.password = "wrong";
    EXPECT_FALSE(RunToEnd(Login(transport, state, settings, log, page), pump));
    EXPECT_EQ(LastLoginError(), "wrong password");
    // A refused login is no error in the log; the caller learns of it from the false result and
    // from the login form left in page.
    EXPECT_NE(page.find(kLoginFormMarker), std::string::npos);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LoginTest, MissingHiddenFieldStillSendsEightLines) {
    {
        // The lock lives only in this block, so it is released before Login makes the server
        // answer.
        auto lock = server.lockState();
        server.account().omitHiddenField = true;
    }
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
    const auto records = server.requests();
    ASSERT_GE(records.size(), 2u);
    // The missing field is sent as a bare "=" with neither name nor value. It keeps its place
    // between the password and autologin, so the body still has eight fields.
    EXPECT_NE(records[1].body.find("=secret&=&autologin=ja&s1.x=0&s1.y=0&"), std::string::npos)
        << records[1].body;
}

TEST_F(LoginTest, DecoyInputsBeforeTheFormArePassedOver) {
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
    const std::string body = server.requests()[1].body;
    // The search box ("q") and the hidden inputs before the password ("w", "ref", "s") are not the
    // form's fields.
    std::vector<std::string> names;
    // The body ends with an ampersand, so the last step puts start at the body's length and no
    // empty ninth name is added: "a=1&b=2&" gives a and b.
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find('&', start);
        end = end == std::string::npos ? body.size() : end;
        const std::string field = body.substr(start, end - start);
        names.push_back(field.substr(0, field.find('=')));
        start = end + 1;
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "q"), 0) << body;
    EXPECT_EQ(std::count(names.begin(), names.end(), "ref"), 0) << body;
    // The eight are w, login, the account, the password, the hidden field, autologin, s1.x and
    // s1.y.
    EXPECT_EQ(names.size(), 8u) << body;
    // w is a decoy's name and also one the body must have, so its place at the start is checked
    // instead of a count of zero.
    EXPECT_EQ(body.rfind("w=1280%3A1024&login=", 0), 0u) << body;
}

TEST_F(LoginTest, CyrillicAccountReachesTheServerAsPercentEncodedUtf8) {
    {
        auto lock = server.lockState();
        server.account().userName = "Вася Пупкин";
        server.account().password = "пароль 1&2";
    }
    settings.userName = "Вася Пупкин";
    settings.password = "пароль 1&2";
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
    const std::string body = server.requests()[1].body;
    // Each Cyrillic letter is two UTF-8 bytes and so two escapes, and the space becomes a plus.
    EXPECT_NE(body.find("=%D0%92%D0%B0%D1%81%D1%8F+%D0%9F%D1%83%D0%BF%D0%BA%D0%B8%D0%BD&"), std::string::npos)
        << body;
    // The ampersand in the password has to be sent as %26, or the server would take the rest as a
    // new field. In "1%262&" the 2 belongs to the password and only the last sign is a separator.
    EXPECT_NE(body.find("=%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C+1%262&"), std::string::npos) << body;
}

TEST_F(LoginTest, ProxyPortThatIsNoPortMakesNoRequest) {
    // "80a" and " 80" hold a number but are not one as a whole, so they are refused too; "0",
    // "70000" and "-1" are whole numbers outside 1 to 65535.
    for (const char* port : {"abc", "", "80a", " 80", "0", "70000", "-1"}) {
        SCOPED_TRACE(port);
        log.Clear();
        settings.proxyUse = true;
        settings.proxyAddress = "127.0.0.1";
        settings.proxyPort = port;
        // An old page is put in so that the empty result shows the call cleared it.
        page = "old";
        EXPECT_FALSE(RunToEnd(Login(transport, state, settings, log, page), pump));
        EXPECT_EQ(page, "");
        EXPECT_EQ(LogMessages(log),
                  std::vector<std::string>{
                      std::string("Порт прокси должен быть целым числом от 1 до 65535: ") + port});
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LoginTest, ClearedProxyBoxUsesNoProxyWhateverTheFieldsHold) {
    settings.proxyUse = false;
    settings.proxyAddress = "127.0.0.1";
    settings.proxyPort = "1";  // nothing listens there
    settings.proxyUser = "u";
    settings.proxyPassword = "p";
    // Success is the proof here: a login sent through port 1 could not have reached the server.
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
    EXPECT_FALSE(server.requests()[0].hasHeader("Proxy-Authorization"));
}

TEST_F(LoginTest, UnreachableLoginPageFailsWithTheClientsErrorOnly) {
    server.stop();
    EXPECT_FALSE(RunToEnd(Login(transport, state, settings, log, page), pump));
    const auto messages = LogMessages(log);
    // Login must add no line of its own to the one about the connection.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Сервер 127.0.0.1:" + std::to_string(server.port()) +
                                    " недоступен: соединение не установлено (Failed to connect",
                                0),
              0u)
        << messages[0];
}

TEST_F(LoginTest, PasswordsNeverReachTheLog) {
    settings.password = "very-secret-1";
    settings.proxyPassword = "very-secret-2";
    // The server refuses this password, which by itself logs nothing. The second run goes to a
    // proxy port where nothing listens, and its error gives the log a line to search.
    RunToEnd(Login(transport, state, settings, log, page), pump);
    settings.proxyUse = true;
    settings.proxyAddress = "127.0.0.1";
    settings.proxyPort = "1";
    RunToEnd(Login(transport, state, settings, log, page), pump);
    ASSERT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines()) {
        // Both passwords start with the same text, so one search covers them.
        EXPECT_EQ(line.find("very-secret"), std::string::npos) << line;
    }
}

// A server that answers the login post with a 307 or 308 to another place asks for the account
// and password to be posted there; the other place might be anyone's.
TEST_F(LoginTest, LoginPostIsNeverRepeatedToAnotherSchemeHostOrPort) {
    sim::ServerOptions otherHostOptions;
    otherHostOptions.host = "127.0.0.2";
    sim::GameServer otherHost(otherHostOptions);
    sim::GameServer otherPort;
    ASSERT_TRUE(otherHost.start());
    ASSERT_TRUE(otherPort.start());
    const std::string port = std::to_string(server.port());
    struct Place {
        const char* name;
        std::string origin;
    };
    // The localhost entry leads to the same machine and port and must still be refused, so the
    // host counts by its name and not by where it leads.
    const Place places[] = {
        {"another host", "http://127.0.0.2:" + std::to_string(otherHost.port())},
        {"another port", "http://127.0.0.1:" + std::to_string(otherPort.port())},
        {"another name of the same host", "http://localhost:" + port},
        {"another scheme", "https://127.0.0.1:" + port},
    };
    for (const int status : {307, 308}) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::to_string(status) + " to " + place.name);
            log.Clear();
            server.clearRequests();
            server.RedirectElsewhere("/dorf1.php", status, place.origin + "/dorf1.php", 0, 1);
            EXPECT_FALSE(RunToEnd(Login(transport, state, settings, log, page), pump));
            EXPECT_EQ(LogMessages(log),
                      std::vector<std::string>{"Перенаправление формы на другой сервер отклонено: " +
                                               place.origin});
            // The list ends with the post: it is not repeated here, and dorf1.php is not fetched
            // after the refusal.
            EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /login.php", "POST /dorf1.php"}));
        }
    }
    // Counted over all eight rounds. The localhost entry leads back to the first server, where the
    // list above would show a repeat.
    EXPECT_EQ(otherHost.requestCount(), 0u);
    EXPECT_EQ(otherPort.requestCount(), 0u);
}

// Starts each test logged in, with village 0 current and two villages in the table. The suffix is
// joined to the page's URL, so village 1 is asked for as "/dorf1.php?newdid=7".
class SwitchVillageTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        state.villages.resize(2);
        state.villages[0].selectSuffix = "?newdid=5";
        state.villages[1].selectSuffix = "?newdid=7";
        state.villageCount = 2;
        ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump)) << LastLoginError();
        server.clearRequests();
    }
};

TEST_F(SwitchVillageTest, SwitchesWithOneRequestWhileTheSessionLasts) {
    RunToEnd(SwitchVillage(transport, state, 1, state.dorf1Url, settings, log, page), pump);
    EXPECT_EQ(state.currentVillage, 1);
    EXPECT_NE(page.find("newdid=7"), std::string::npos);
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /dorf1.php?newdid=7"});
    EXPECT_EQ(server.requests()[0].header("Referer"), state.dorf1Url);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SwitchVillageTest, EndedSessionLogsInAgainAndFetchesTheVillageAgain) {
    server.EndSession();
    // The made-up referer differs from any address the login uses, so the last request shows that
    // the caller's own referer survives the login in between.
    RunToEnd(SwitchVillage(transport, state, 1, "http://ref/", settings, log, page), pump);
    EXPECT_EQ(state.currentVillage, 1);
    EXPECT_NE(page.find("newdid=7"), std::string::npos);
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Требуется опять залогиниться, пробуем..."});
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"GET /dorf1.php?newdid=7", "GET /login.php", "POST /dorf1.php",
                                        "GET /dorf1.php", "GET /dorf1.php?newdid=7"}));
    EXPECT_EQ(server.requests()[4].header("Referer"), "http://ref/");
}

TEST_F(SwitchVillageTest, FailedReloginLeavesTheCurrentVillage) {
    server.EndSession();
    {
        auto lock = server.lockState();
        // Changed after SetUp has logged in, so only the new login, still with the old password,
        // is refused.
        server.account().password = "changed";
    }
    RunToEnd(SwitchVillage(transport, state, 1, state.dorf1Url, settings, log, page), pump);
    EXPECT_EQ(state.currentVillage, 0);
    EXPECT_TRUE(ShowsLoginForm(page));
    EXPECT_EQ(LogMessages(log), (std::vector<std::string>{"Требуется опять залогиниться, пробуем...",
                                                          "Ошибка повторного логина!!!"}));
}

TEST_F(SwitchVillageTest, FailedFetchLeavesTheCurrentVillage) {
    // Starting at 1 and asking for 0 tells an untouched value from one that was reset or switched.
    state.currentVillage = 1;
    server.stop();
    RunToEnd(SwitchVillage(transport, state, 0, state.dorf1Url, settings, log, page), pump);
    EXPECT_EQ(state.currentVillage, 1);
    EXPECT_EQ(page, "");
    EXPECT_EQ(log.lines().size(), 1u);
}

// A village the table does not hold is never asked for, and a page from before the call is not
// handed back as the switch's.
TEST_F(SwitchVillageTest, IndexOutsideTheTableMakesNoRequestAndGivesBackNoPage) {
    // The nearest wrong indexes on both sides of a table that holds 0 and 1.
    for (const int index : {-1, 2}) {
        SCOPED_TRACE(index);
        page = "<h1>Деревня</h1>";
        EXPECT_FALSE(
            RunToEnd(SwitchVillage(transport, state, index, state.dorf1Url, settings, log, page), pump));
        EXPECT_EQ(state.currentVillage, 0);
        EXPECT_EQ(page, "");
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SwitchVillageTest, ReloginWithoutRefetchLeavesTheLoginAnswer) {
    server.EndSession();
    // The session is over, so this leaves the login form in page, and that is what ReloginIfNeeded
    // goes by. The fetch is then cleared from the list to leave only the login's requests.
    ASSERT_TRUE(GetPageNow(transport, state.dorf1Url, "", page));
    server.clearRequests();
    EXPECT_EQ(RunToEnd(ReloginIfNeeded(transport, state, settings, log, state.dorf1Url, "", page, "Ошибка",
                                       ReloginRefetch::No),
                       pump),
              ReloginResult::Relogged);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /login.php", "POST /dorf1.php", "GET /dorf1.php"}));
    EXPECT_NE(page.find("<h1>Деревня</h1>"), std::string::npos);
    // The same page variable now holds the village, so a second call finds nothing to do.
    EXPECT_EQ(
        RunToEnd(ReloginIfNeeded(transport, state, settings, log, state.dorf1Url, "", page, "Ошибка"), pump),
        ReloginResult::NotNeeded);
}

}  // namespace
