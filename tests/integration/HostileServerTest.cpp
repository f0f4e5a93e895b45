// The client against a server that misbehaves on purpose: pages without end, pages longer than the
// client keeps, and memory that runs out in the middle of a transfer.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationLimit.h"
#include "TestPump.h"
#include "TransportTestSupport.h"
#include "util/Encoding.h"

using velmo::util::SanitizeUtf8;

namespace {

// Tests share one transport and one server from the base fixture. Most of them arrange a fault,
// check the result, the page text and the log, then clear the fault and call ExpectUsable to show
// that the same transport still works.
class HostileServerTest : public SessionFixture {
protected:
    // The transport answers a plain page normally: nothing of the earlier exchange is left over.
    void ExpectUsable() {
        // The log is emptied first so that the last check covers this request alone. Callers must
        // therefore compare their own messages before calling.
        log.Clear();
        std::string page;
        EXPECT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
        EXPECT_NE(page.find("Привет, мир"), std::string::npos) << page;
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
};

// 1024 * 1024 is the 1048576 spelled out in kTooLong, so the two have to change together.
constexpr size_t kTestCap = 1024 * 1024;
const std::string kTooLong = "Страница длиннее 1048576 байт, приём прерван";

// An endless case ignores `bytes` and streams an ordinary page instead. `kept` says whether the
// page should arrive whole or be dropped with one log line.
struct LengthCase {
    const char* name;
    bool endless;
    size_t bytes;  // of the /test/long page when not endless
    bool post;
    bool kept;
};

TEST_F(HostileServerTest, APageLongerThanTheCapEndsItsTransferWithOneLine) {
    const LengthCase cases[] = {
        {"endless page", true, 0, false, false},
        {"endless answer to a post", true, 0, true, false},
        {"announced length one above the cap", false, kTestCap + 1, false, false},
        {"exactly the cap", false, kTestCap, false, true},
    };
    transport.SetPageSizeCap(kTestCap);
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        server.ClearFaults();
        server.clearRequests();
        // The two sized cases sit on either side of the limit: 1048577 bytes is refused, while
        // 1048576 is still accepted, so the cap is inclusive.
        std::string path = "test/long?bytes=" + std::to_string(c.bytes);
        if (c.endless) {
            path = c.post ? "test/post" : "test/page";
            server.StreamEndlessly("/" + path);
        }
        // A page that starts non-empty shows that a failed transfer empties it rather than leaving
        // the old text in place.
        std::string page = "old";
        const bool ok = c.post ? PostPageNow(transport, Url(path), "", {"a=1", "b=2"}, page)
                               : GetPageNow(transport, Url(path), "", page);
        // The fault has to go before ExpectUsable, which fetches test/page, the very page the
        // first case streams without end.
        server.ClearFaults();
        EXPECT_EQ(server.requestCount(), 1u);
        if (c.kept) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(page, std::string(c.bytes, 'x'));
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(page, "");
            EXPECT_EQ(LogMessages(log), std::vector<std::string>{kTooLong});
        }
        ExpectUsable();
    }
}

TEST_F(HostileServerTest, MemoryRunningOutInsideATransferLeavesTheTransportUsable) {
    server.StreamEndlessly("/test/page");
    // Should the transport wedge, the pump's closing flag still ends the next request.
    pump.closeAfter = 2000;
    std::string page = "old";
    // Starting from true means the later check passes only if the call really returned false; an
    // exception would leave it true.
    bool ok = true;
    {
        // The endless page grows the body past any limit well below the page cap.
        ScopedAllocationLimit limit(256 * 1024);
        EXPECT_NO_THROW(ok = GetPageNow(transport, Url("test/page"), "", page));
        // Without at least one refused allocation the transfer would have ended for some other
        // reason, and the test would prove nothing about memory.
        EXPECT_GT(ScopedAllocationLimit::refusals(), 0);
    }
    server.ClearFaults();
    EXPECT_FALSE(ok);
    EXPECT_EQ(page, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Недостаточно памяти для приёма страницы"});
    ExpectUsable();
    // Had the pump reached its closing step, the requests would have been ended by that fallback
    // and not by the transport itself.
    EXPECT_FALSE(pump.closed);
}

TEST_F(HostileServerTest, RepeatedPostStaysOnItsServer) {
    sim::GameServer other;
    ASSERT_TRUE(other.start());
    // Both statuses make the client repeat the POST with its body, so following one sends the form
    // fields to the new address.
    for (const int status : {307, 308}) {
        SCOPED_TRACE(status);
        log.Clear();
        server.clearRequests();
        std::string page;

        server.RedirectElsewhere("/test/form", status, Url("test/post"));
        EXPECT_TRUE(PostPageNow(transport, Url("test/form"), "", {"user=me", "password=secret"}, page));
        EXPECT_NE(page.find("Форма принята"), std::string::npos) << page;
        const auto records = server.requests();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].method + " " + records[1].target, "POST /test/post");
        EXPECT_EQ(records[1].body, records[0].body);

        // The other server differs only in its port, which is enough for the repeat to be refused.
        server.RedirectElsewhere("/test/form", status, other.baseUrl() + "test/post");
        EXPECT_FALSE(PostPageNow(transport, Url("test/form"), "", {"user=me", "password=secret"}, page));
        EXPECT_EQ(page, "");
        // The log is not cleared between the two posts, so this single line also shows that the
        // redirect within the server logged nothing.
        EXPECT_EQ(
            LogMessages(log),
            std::vector<std::string>{"Перенаправление формы на другой сервер отклонено: http://127.0.0.1:" +
                                     std::to_string(other.port())});
    }
    EXPECT_EQ(other.requestCount(), 0u);
    server.ClearFaults();
}

// Whether a text is UTF-8 without control codes: what a log line may hold.
bool Printable(const std::string& text) {
    // With a signed char, the bytes of Cyrillic letters would be negative and fail the < 0x20 test
    // as control codes.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return SanitizeUtf8(text) == text;
}

TEST_F(HostileServerTest, HeadersPastReasonEndTheTransferOrAreCutForTheLog) {
    std::string page = "old";
    EXPECT_FALSE(GetPageNow(transport, Url("test/raw/endless-headers"), "", page));
    EXPECT_EQ(page, "");
    EXPECT_EQ(LogMessages(log),
              std::vector<std::string>{"Заголовки ответа длиннее 262144 байт, приём прерван"});
    ExpectUsable();

    EXPECT_FALSE(GetPageNow(transport, Url("test/raw/status-line"), "", page));
    const auto messages = LogMessages(log);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("HTTP/1.1 500 Ошибка", 0), 0u) << messages[0];
    // The size counts bytes, and a Cyrillic letter takes two, so a careless cut could split one;
    // the Printable check below would catch that.
    EXPECT_LE(messages[0].size(), 300u);
    EXPECT_TRUE(Printable(messages[0])) << messages[0];
    ExpectUsable();
}

TEST_F(HostileServerTest, ACookieFloodKeepsTheFirstFiftyAndTheSession) {
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/deep/set-cookie-nopath"), "", page));
    ASSERT_TRUE(GetPageNow(transport, Url("test/cookie-flood?count=200"), "", page));
    EXPECT_NE(page.find("cookie flood"), std::string::npos);
    // One cookie was held before the flood of 200, so 49 more fit under 50 and 200 - 49 = 151 are
    // refused.
    EXPECT_EQ(
        LogMessages(log),
        std::vector<std::string>{"Cookie сервера не сохранены (чужой домен, длиннее 4096 байт или больше 50 "
                                 "на сервер): 151"});
    server.clearRequests();
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page));
    ASSERT_EQ(server.requestCount(), 1u);
    const std::string cookies = server.requests()[0].header("Cookie");
    // Fifty cookies in one header are parted by 49 semicolons.
    EXPECT_EQ(std::count(cookies.begin(), cookies.end(), ';'), 49) << cookies;
    EXPECT_EQ(cookies.rfind("nopath=1; flood0=0; ", 0), 0u) << cookies;
}

TEST_F(HostileServerTest, RedirectsGoNowhereButTheWebAndNotRoundForever) {
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string location;
        std::string message;  // the start of the one log line
        size_t requests;
    };
    // The first case redirects the page to itself: the original request plus 15 followed redirects
    // make 16. The other schemes are refused after the one request that named them.
    const Case cases[] = {
        {Url("test/page"), "Maximum (15) redirects followed", 16},
        {"file:///etc/passwd", "Protocol \"file\" not supported", 1},
        {"dict://127.0.0.1:" + port + "/d:password", "Protocol \"dict\" not supported", 1},
        {"gopher://127.0.0.1:" + port + "/x", "Protocol \"gopher\" not supported", 1},
        {"ftp://127.0.0.1:" + port + "/", "Protocol \"ftp\" not supported", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        log.Clear();
        server.clearRequests();
        server.RedirectElsewhere("/test/page", 302, c.location);
        std::string page = "old";
        EXPECT_FALSE(GetPageNow(transport, Url("test/page"), "", page));
        EXPECT_EQ(page, "");
        const auto messages = LogMessages(log);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
        EXPECT_EQ(server.requestCount(), c.requests);
    }
    server.ClearFaults();
    ExpectUsable();
}

}  // namespace
