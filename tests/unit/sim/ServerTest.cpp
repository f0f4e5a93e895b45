/*
 * Talks to a running game server over real loopback sockets and checks both the bytes that come
 * back and what the server recorded. Exchange sends one request per connection; QuotedAfter and
 * PostLogin build a whole login on top of it. One long test also starts a control server beside
 * the game server, switches faults on and off through its port and watches a page change in
 * response. The last tests stop the server, once in the middle of an answer.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <limits>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/Control.h"
#include "sim/Server.h"

namespace {

// Sends raw bytes to the server and reads until it closes the connection, or until at least
// `upTo` bytes have come (then hangs up: for answers without end); `error` (when given) receives
// the errno of a read that failed, 0 otherwise.
std::string Exchange(int port, const std::string& request, int* error = nullptr,
                     size_t upTo = std::numeric_limits<size_t>::max()) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "connect failed";
    }
    // MSG_NOSIGNAL keeps a write to a connection the server has already closed from raising
    // SIGPIPE, which would end the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    ssize_t n = 0;
    // recv returns 0 after an orderly close and -1 on failure. The size is checked first, so when
    // the limit ends the loop `n` still holds the last positive count and no error is reported.
    while (answer.size() < upTo && (n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
        answer.append(chunk, static_cast<size_t>(n));
    }
    // errno has to be read before close(), which may overwrite it.
    if (error != nullptr) {
        *error = n < 0 ? errno : 0;
    }
    close(fd);
    return answer;
}

// The text between `marker` and the next quote, searching from `at` and leaving `at` just past the
// marker; `at` is npos when the marker is absent.
std::string QuotedAfter(const std::string& page, const std::string& marker, size_t& at) {
    // A search that starts at npos finds nothing, so after one missing marker all later calls with
    // the same `at` fail too. The caller can make several in a row and test `at` once at the end.
    at = page.find(marker, at);
    if (at == std::string::npos) {
        return {};
    }
    at += marker.size();
    return page.substr(at, page.find('"', at) - at);
}

// Fetches the login form and posts it back as the player with `password`; the status line of the
// answer: a redirect into the game when the login was accepted, the form again when refused.
std::string PostLogin(int port, const std::string& password) {
    const std::string form = Exchange(port, "GET /login.php HTTP/1.1\r\nHost: x\r\n\r\n");
    size_t at = 0;
    const std::string login = QuotedAfter(form, "name=\"login\" value=\"", at);
    // Looks only past the login value, since `at` moves forward with each call. That skips the
    // decoy text input in front of it.
    const std::string account = QuotedAfter(form, "type=\"text\" name=\"", at);
    const std::string secret = QuotedAfter(form, "type=\"password\" name=\"", at);
    const std::string hidden = QuotedAfter(form, "<input type=\"hidden\" name=\"", at);
    if (at == std::string::npos) {
        return "no login form";
    }
    // The password goes in unencoded, so callers may pass only characters that need no escaping.
    const std::string body = "w=1280%3A1024&login=" + login + "&" + account + "=player&" + secret + "=" +
                             password + "&" + hidden + "=&autologin=ja&s1.x=0&s1.y=0&";
    const std::string answer = Exchange(port,
                                        "POST /dorf1.php HTTP/1.0\r\nHost: x\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Content-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
    return answer.substr(0, answer.find("\r\n"));
}

// Each test has a server of its own, so its list of requests starts out empty and the counts below
// are exact.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    sim::GameServer server;
};

TEST_F(ServerTest, RecordsRequestLineHeadersInOrderAndRawBody) {
    // The headers are deliberately out of alphabetical order, with one name repeated and extra
    // spaces around one value, so sorting, merging or a missing trim would show. The body is 11
    // bytes long, as Content-Length says.
    const std::string request =
        "POST /test/post?x=1 HTTP/1.0\r\n"
        "Zeta: last-alphabetically\r\n"
        "Host: 127.0.0.1\r\n"
        "Cookie: a=1\r\n"
        "Accept:   text/html, */*  \r\n"
        "Cookie: b=2\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 11\r\n"
        "\r\n"
        "a=%D0%AF+b&";
    const std::string answer = Exchange(server.port(), request);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;

    const auto records = server.requests();
    ASSERT_EQ(records.size(), 1u);
    const sim::RecordedRequest& r = records[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/test/post?x=1");
    EXPECT_EQ(r.path(), "/test/post");
    EXPECT_EQ(r.version, "HTTP/1.0");
    const std::vector<std::string> names = {"Zeta",   "Host",         "Cookie",        "Accept",
                                            "Cookie", "Content-Type", "Content-Length"};
    ASSERT_EQ(r.headers.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(r.headers[i].name, names[i]) << i;
    }
    EXPECT_EQ(r.header("accept"), "text/html, */*");
    // With a repeated header, header() gives the first value while headerCount() counts them all;
    // neither cares about upper or lower case in the name.
    EXPECT_EQ(r.header("cookie"), "a=1");
    EXPECT_EQ(r.headerCount("Cookie"), 2);
    EXPECT_FALSE(r.hasHeader("Referer"));
    // Kept as it arrived: neither the percent codes nor the '+' are decoded.
    EXPECT_EQ(r.body, "a=%D0%AF+b&");
}

TEST_F(ServerTest, DroppedConnectionSendsNothingButIsRecorded) {
    EXPECT_EQ(Exchange(server.port(), "GET /test/drop HTTP/1.1\r\nHost: x\r\n\r\n"), "");
    const auto records = server.requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "/test/drop");
}

TEST_F(ServerTest, ResetFaultAbortsTheConnectionWhereADropClosesIt) {
    const std::string request = "GET /test/page HTTP/1.1\r\nHost: x\r\n\r\n";
    // Starts at -1, a value Exchange never stores, so neither check below can pass on a leftover.
    int error = -1;
    sim::PageFault reset(0, false, 0, 0, 1);
    reset.reset = true;
    server.faults().Set("/test/page", reset);
    EXPECT_EQ(Exchange(server.port(), request, &error), "");
    // An aborted connection makes recv fail, whereas a dropped one ends like a normal close
    // without data, with error 0.
    EXPECT_EQ(error, ECONNRESET);
    server.DropConnection("/test/page", 0, 1);
    EXPECT_EQ(Exchange(server.port(), request, &error), "");
    EXPECT_EQ(error, 0);
    // The drop was good for one request, so the next gets the page again. All three requests are
    // counted, whatever became of their answers.
    EXPECT_EQ(Exchange(server.port(), request, &error).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(server.requestCount(), 3u);
}

// The control port's commands, each followed by what the game server then does.
TEST_F(ServerTest, ControlPortSwitchesFaultsWhileTheServerRuns) {
    sim::ControlServer control(server);
    // Port 0 lets the system choose a free one, which port() then reports.
    ASSERT_TRUE(control.start(0));
    const auto command = [&](const std::string& target) {
        const std::string answer = Exchange(control.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        return answer.substr(0, answer.find("\r\n"));
    };
    // Sums up a page request in one string: "reset" for an aborted connection, the status line for
    // an answer, and an empty string when the connection closed without a word.
    const auto page = [&] {
        int error = 0;
        const std::string answer =
            Exchange(server.port(), "GET /test/page HTTP/1.1\r\nHost: x\r\n\r\n", &error);
        return error == ECONNRESET ? std::string("reset") : answer.substr(0, answer.find("\r\n"));
    };

    // after=1 lets one request through, times=2 then spoils two, and the fourth is normal again.
    EXPECT_EQ(command("/fault?target=/test/page&status=500&after=1&times=2"), "HTTP/1.1 200 OK");
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");
    EXPECT_EQ(page(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(page(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");
    const std::string strikes = Exchange(control.port(), "GET /strikes HTTP/1.0\r\n\r\n");
    // Skips the blank line that ends the headers, four characters long; the body is the number of
    // requests the fault has hit.
    EXPECT_EQ(strikes.substr(strikes.find("\r\n\r\n") + 4), "2\n");

    // Without `times` the fault has no limit and goes on until /clear.
    EXPECT_EQ(command("/fault?target=/test/page&reset=1"), "HTTP/1.1 200 OK");
    EXPECT_EQ(page(), "reset");
    EXPECT_EQ(page(), "reset");
    EXPECT_EQ(command("/clear"), "HTTP/1.1 200 OK");
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");

    EXPECT_EQ(command("/fault?target=/test/page&drop=1&times=1"), "HTTP/1.1 200 OK");
    EXPECT_EQ(page(), "");
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");

    // The address is percent-encoded so that it fits into one query value; the Location header
    // must carry it decoded.
    EXPECT_EQ(command("/fault?target=/test/page&status=307&times=1&location=http%3A%2F%2F127.0.0.2%3A9%2Fx"),
              "HTTP/1.1 200 OK");
    const std::string redirect = Exchange(server.port(), "GET /test/page HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(redirect.rfind("HTTP/1.1 307 Temporary Redirect\r\n", 0), 0u) << redirect;
    EXPECT_NE(redirect.find("\r\nLocation: http://127.0.0.2:9/x\r\n"), std::string::npos) << redirect;

    // An endless page is read well past any page's length and then left.
    EXPECT_EQ(command("/fault?target=/test/page&endless=1&times=1"), "HTTP/1.1 200 OK");
    // The limit of 1 << 20, or 1048576 bytes, makes Exchange hang up; without it the call would
    // not return.
    const std::string endless =
        Exchange(server.port(), "GET /test/page HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 1 << 20);
    EXPECT_EQ(endless.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_GE(endless.size(), 1u << 20);
    // An answer without an end has no length to announce.
    EXPECT_EQ(endless.find("Content-Length"), std::string::npos);
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");

    // Bad commands change nothing.
    for (const std::string bad : {"/fault?target=test/page&status=500", "/fault?target=/test/page&status=5x",
                                  "/fault?target=/test/page&delay=-5", "/fault?status=500",
                                  "/fault?target=/test/page&status=200&location=http%3A%2F%2Fx%2F",
                                  "/fault?target=/test/page&endless=x"}) {
        EXPECT_EQ(command(bad), "HTTP/1.1 400 Bad Request") << bad;
    }
    EXPECT_EQ(page(), "HTTP/1.1 200 OK");

    {
        // The account is shared with the running server, so it is touched only while the lock is
        // held. The inner block lets go of it before the next command is sent.
        auto lock = server.lockState();
        server.account().OpenSession();
    }
    EXPECT_EQ(command("/end-session"), "HTTP/1.1 200 OK");
    {
        auto lock = server.lockState();
        EXPECT_EQ(server.account().sessionCount(), 0u);
    }

    // Refused logins hold for any password, the empty one too, and end with the next switch.
    for (const std::string password : {"secret", ""}) {
        SCOPED_TRACE("password '" + password + "'");
        {
            auto lock = server.lockState();
            server.account().password = password;
        }
        EXPECT_EQ(PostLogin(server.port(), password), "HTTP/1.1 302 Found");
        EXPECT_EQ(command("/login?fail=1"), "HTTP/1.1 200 OK");
        // Sent twice on purpose: a single fail=0 must undo both and bring back the password set
        // above.
        EXPECT_EQ(command("/login?fail=1"), "HTTP/1.1 200 OK");
        EXPECT_EQ(PostLogin(server.port(), password), "HTTP/1.1 200 OK");
        EXPECT_EQ(command("/login?fail=0"), "HTTP/1.1 200 OK");
        EXPECT_EQ(PostLogin(server.port(), password), "HTTP/1.1 302 Found");
    }
}

TEST_F(ServerTest, StatusPageAnswersWithThatStatus) {
    const std::string answer = Exchange(server.port(), "GET /test/status/500 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << answer;
}

TEST_F(ServerTest, StopCutsASlowAnswerShort) {
    server.setSlowDelayMs(600000);
    std::string answer;
    std::thread client(
        [&] { answer = Exchange(server.port(), "GET /test/slow HTTP/1.1\r\nHost: x\r\n\r\n"); });
    // Waits until the server has recorded the request, so that stop() comes while the answer is
    // under way and not before the client connects.
    while (server.requestCount() == 0) {
        std::this_thread::yield();
    }
    // Without the cut, stop() would wait out the ten-minute answer and the test would time out.
    server.stop();
    // Has to come before `answer` and `client` go out of scope: the thread writes to the string,
    // and destroying a thread that was not joined ends the program.
    client.join();
    EXPECT_FALSE(server.running());
}

TEST_F(ServerTest, RefusesConnectionsAfterStop) {
    // Remembered while the server is still running, so that the attempt goes to the port it really
    // listened on.
    const int port = server.port();
    server.stop();
    EXPECT_EQ(Exchange(port, "GET /test/page HTTP/1.1\r\n\r\n"), "connect failed");
}

}  // namespace
