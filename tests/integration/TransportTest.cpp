/*
 * Runs a session's HTTP transport against a local server started by the fixture, so the requests
 * are real but stay on the machine. A test makes a call with GetPageNow or PostPageNow and then
 * compares the returned page, the messages in the log and the requests the server recorded. The
 * server and the log keep collecting for the whole test, so a test that needs exact counts clears
 * them after its preparation. The last tests use timers and the counting pump to act while a
 * transfer is still under way.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTimer>

#include "TestPump.h"
#include "TransportTestSupport.h"

namespace {

// GoogleTest builds a new fixture for each test, so session headers, log lines and recorded
// requests do not carry over from one test to the next.
class TransportTest : public SessionFixture {};

// Header names a request carried, in lower case, for comparing header sets in any order.
std::set<std::string> HeaderNames(const sim::RecordedRequest& request) {
    // A set holds a repeated header once, so this cannot show that a header was sent twice;
    // headerCount is used for that.
    std::set<std::string> names;
    for (const sim::Header& h : request.headers) {
        std::string name = h.name;
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    return names;
}

TEST_F(TransportTest, RefusedConnectionLogsOneLineAndEmptiesTheBuffer) {
    // The URL is built while the server still runs; after stop() nothing listens on that port and
    // the connection is refused.
    const std::string url = Url("test/page");
    server.stop();
    std::string page = "the page of an earlier request";
    EXPECT_FALSE(GetPageNow(transport, url, "", page));
    EXPECT_EQ(page, "");
    const auto messages = LogMessages(log);
    ASSERT_EQ(messages.size(), 1u);
    const std::string port = std::to_string(server.port());
    // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
    // port number is left open, apart from the closing bracket checked below.
    EXPECT_EQ(
        messages[0].rfind("Сервер 127.0.0.1:" + port +
                              " недоступен: соединение не установлено (Failed to connect to 127.0.0.1 port " +
                              port + " ",
                          0),
        0u)
        << messages[0];
    EXPECT_EQ(messages[0].back(), ')') << messages[0];
}

// path is relative to the server's base URL; message is the whole expected log text without its
// time stamp.
struct FailureCase {
    const char* path;
    std::string message;
};

TEST_F(TransportTest, FailedAnswerLogsItsOwnTextAndReturnsNoPage) {
    // The first three answers are logged by their status line. The dropped connection has no
    // status line, so libcurl's error text is expected instead.
    const FailureCase cases[] = {
        {"test/status/404", "HTTP/1.1 404 Not Found"},
        {"test/status/500", "HTTP/1.1 500 Internal Server Error"},
        {"test/status/403", "HTTP/1.1 403 Forbidden"},
        {"test/drop", "Empty reply from server"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one log, and the check below wants exactly one message, so lines of the
        // previous case must go first.
        log.Clear();
        // Starting with text shows that a failed call empties the page and does not merely leave
        // it alone.
        std::string page = "old";
        EXPECT_FALSE(GetPageNow(transport, Url(c.path), "", page));
        EXPECT_EQ(page, "");
        EXPECT_EQ(LogMessages(log), std::vector<std::string>{c.message});
    }
}

TEST_F(TransportTest, GetReturnsTheUtf8PageAsSent) {
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
    EXPECT_NE(page.find("<h1>Привет, мир</h1>"), std::string::npos) << page;
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TransportTest, BytesThatAreNoUtf8AreReplaced) {
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/invalid-utf8"), "", page));
    // EF BF BD is U+FFFD in UTF-8, so two replacement characters stand between a and b. The
    // literal is split because \xBD followed directly by b would be read as one longer hex escape.
    EXPECT_EQ(page,
              "<p>a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b</p>");
}

TEST_F(TransportTest, RedirectAfterPostIsFollowedWithAGet) {
    for (const char* code : {"302", "303"}) {
        SCOPED_TRACE(code);
        server.clearRequests();
        std::string page;
        ASSERT_TRUE(PostPageNow(transport, Url("test/form?code=") + code, "", {"a=1", "b=2"}, page));
        EXPECT_NE(page.find("Итоговая страница"), std::string::npos) << page;
        const auto records = server.requests();
        // One call makes two requests: the form, then the redirect target. The second must be a
        // GET with an empty body, so the fields are not sent again.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].method, "POST");
        EXPECT_EQ(records[1].method, "GET");
        EXPECT_EQ(records[1].target, "/test/final");
        EXPECT_EQ(records[1].body, "");
    }
}

TEST_F(TransportTest, CookieWithoutPathGoesToEveryPageAndOneWithPathStaysBelowIt) {
    std::string page;
    // Both cookies are set by pages below /test/deep/. By the usual cookie rules one without a
    // path would stay in that directory, yet here nopath is expected on /test/page and /login.php
    // too.
    ASSERT_TRUE(GetPageNow(transport, Url("test/deep/set-cookie-nopath"), "", page));
    ASSERT_TRUE(GetPageNow(transport, Url("test/deep/set-cookie-path"), "", page));
    server.clearRequests();
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
    ASSERT_TRUE(GetPageNow(transport, Url("login.php"), "", page));
    ASSERT_TRUE(GetPageNow(transport, Url("test/deep/page"), "", page));
    const auto records = server.requests();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].header("Cookie"), "nopath=1");
    EXPECT_EQ(records[1].header("Cookie"), "nopath=1");
    // The cookie with the longer path comes first, and both share a single Cookie header.
    EXPECT_EQ(records[2].header("Cookie"), "withpath=2; nopath=1");
    EXPECT_EQ(records[2].headerCount("Cookie"), 1);
}

TEST_F(TransportTest, PostSendsExactlyTheProgramsRequest) {
    transport.SetSessionHeaders();
    std::string page;
    ASSERT_TRUE(PostPageNow(transport, Url("test/post"), "http://127.0.0.1/from.php",
                            {"имя=Я и ты", "amp=a&b=c", "empty=", "n=1"}, page));
    const auto records = server.requests();
    ASSERT_EQ(records.size(), 1u);
    const sim::RecordedRequest& r = records[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/test/post");
    EXPECT_EQ(r.version, "HTTP/1.0");
    // Each line is split at its first '=': "amp=a&b=c" has the value "a&b=c", sent as a%26b%3Dc.
    // Values are encoded and names go out as they are. With several lines, the last one ends in
    // '&' as well.
    EXPECT_EQ(r.body, "имя=%D0%AF+%D0%B8+%D1%82%D1%8B&amp=a%26b%3Dc&empty=&n=1&");
    const std::set<std::string> expectedNames = {"host",       "accept",       "accept-language",
                                                 "user-agent", "connection",   "proxy-connection",
                                                 "referer",    "content-type", "content-length"};
    // The whole set is compared, so a header that libcurl adds by itself would fail the test.
    EXPECT_EQ(HeaderNames(r), expectedNames);
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("Accept-Language"), "ru");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Avant Browser");
    EXPECT_EQ(r.header("Connection"), "Keep-Alive");
    EXPECT_EQ(r.header("Proxy-Connection"), "Keep-Alive");
    EXPECT_EQ(r.header("Referer"), "http://127.0.0.1/from.php");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
}

TEST_F(TransportTest, SinglePostLineHasNoTrailingAmpersand) {
    std::string page;
    ASSERT_TRUE(PostPageNow(transport, Url("test/post"), "", {"q=a b"}, page));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body, "q=a+b");
}

TEST_F(TransportTest, GetBeforeSessionHeadersCarriesOnlyAcceptAndNoUserAgent) {
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
    const auto records = server.requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, "HTTP/1.1");
    EXPECT_EQ(HeaderNames(records[0]), (std::set<std::string>{"host", "accept"}));
    EXPECT_EQ(records[0].header("Accept"), "text/html, */*");
}

TEST_F(TransportTest, RefererIsTheOneOfEachCall) {
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "http://first/", page));
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "http://second/x.php?a=1", page));
    // An empty referer must remove the one set by the call before, not repeat it.
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
    const auto records = server.requests();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].header("Referer"), "http://first/");
    EXPECT_EQ(records[1].header("Referer"), "http://second/x.php?a=1");
    EXPECT_FALSE(records[2].hasHeader("Referer"));
}

TEST_F(TransportTest, WindowKeepsHandlingEventsDuringASlowAnswer) {
    server.setSlowDelayMs(400);
    bool timerRan = false;
    // The timer is due after 100 ms and the answer after 400 ms, so it can run before the call
    // returns only if events are processed during the wait.
    QTimer::singleShot(100, [&] { timerRan = true; });
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/slow"), "", page));
    EXPECT_NE(page.find("slow page"), std::string::npos);
    EXPECT_GT(pump.calls, 0);
    EXPECT_TRUE(timerRan);
}

TEST_F(TransportTest, ClosingTheProgramAbortsATransfer) {
    // The answer would take ten minutes; the call ends early only because the pump reports closing
    // from its fifth ProcessEvents call on.
    server.setSlowDelayMs(600000);
    pump.closeAfter = 5;
    std::string page = "old";
    EXPECT_FALSE(GetPageNow(transport, Url("test/slow"), "", page));
    EXPECT_EQ(page, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Operation was aborted by an application callback"});
}

TEST_F(TransportTest, ARequestFromInsideATransferIsRefused) {
    server.setSlowDelayMs(300);
    bool nestedOk = true;
    std::string nestedPage = "old";
    // At 50 ms the outer request is still waiting for its 300 ms answer, so this call enters a
    // busy transport. nestedOk starts as true and nestedPage with text, so the checks fail if the
    // timer never runs.
    QTimer::singleShot(50, [&] { nestedOk = GetPageNow(transport, Url("test/page"), "", nestedPage); });
    std::string page;
    EXPECT_TRUE(GetPageNow(transport, Url("test/slow"), "", page));
    EXPECT_FALSE(nestedOk);
    EXPECT_EQ(nestedPage, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Запрос к серверу уже выполняется"});
}

}  // namespace
