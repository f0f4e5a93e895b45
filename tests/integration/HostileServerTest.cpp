// The client against a server that misbehaves on purpose: pages without end, pages longer than the
// client keeps, and memory that runs out in the middle of a transfer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationLimit.h"
#include "TransportTestSupport.h"

namespace {

class HostileServerTest : public SessionFixture {
protected:
    // The transport answers a plain page normally: nothing of the earlier exchange is left over.
    void ExpectUsable() {
        log.Clear();
        std::string page;
        EXPECT_TRUE(transport.GetPage(Url("test/page"), "", page));
        EXPECT_NE(page.find("Привет, мир"), std::string::npos) << page;
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
};

constexpr size_t kTestCap = 1024 * 1024;
const std::string kTooLong = "Страница длиннее 1048576 байт, приём прерван";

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
        std::string path = "test/long?bytes=" + std::to_string(c.bytes);
        if (c.endless) {
            path = c.post ? "test/post" : "test/page";
            server.StreamEndlessly("/" + path);
        }
        std::string page = "old";
        const bool ok = c.post ? transport.PostPage(Url(path), "", {"a=1", "b=2"}, page)
                               : transport.GetPage(Url(path), "", page);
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
    bool ok = true;
    {
        // The endless page grows the body past any limit well below the page cap.
        ScopedAllocationLimit limit(256 * 1024);
        EXPECT_NO_THROW(ok = transport.GetPage(Url("test/page"), "", page));
        EXPECT_GT(ScopedAllocationLimit::refusals(), 0);
    }
    server.ClearFaults();
    EXPECT_FALSE(ok);
    EXPECT_EQ(page, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Недостаточно памяти для приёма страницы"});
    ExpectUsable();
    EXPECT_FALSE(pump.closed);
}

TEST_F(HostileServerTest, RepeatedPostStaysOnItsServer) {
    sim::GameServer other;
    ASSERT_TRUE(other.start());
    for (const int status : {307, 308}) {
        SCOPED_TRACE(status);
        log.Clear();
        server.clearRequests();
        std::string page;

        server.RedirectElsewhere("/test/form", status, Url("test/post"));
        EXPECT_TRUE(transport.PostPage(Url("test/form"), "", {"user=me", "password=secret"}, page));
        EXPECT_NE(page.find("Форма принята"), std::string::npos) << page;
        const auto records = server.requests();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].method + " " + records[1].target, "POST /test/post");
        EXPECT_EQ(records[1].body, records[0].body);

        server.RedirectElsewhere("/test/form", status, other.baseUrl() + "test/post");
        EXPECT_FALSE(transport.PostPage(Url("test/form"), "", {"user=me", "password=secret"}, page));
        EXPECT_EQ(page, "");
        EXPECT_EQ(
            LogMessages(log),
            std::vector<std::string>{"Перенаправление формы на другой сервер отклонено: http://127.0.0.1:" +
                                     std::to_string(other.port())});
    }
    EXPECT_EQ(other.requestCount(), 0u);
    server.ClearFaults();
}

}  // namespace
