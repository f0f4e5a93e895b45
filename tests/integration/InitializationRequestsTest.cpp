#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "session/Login.h"

using velmo::session::searchEngineUrl;

namespace {

struct Expected {
    const char* method;
    const char* target;
    const char* referer;  // relative to the server's base address; "*" for the start-page referrer
};

// Every request of the Initialization of a one-village account, in order, with its referrer.
TEST_F(AppTest, InitializationRequestsPagesInOrderWithTheirReferrers) {
    StartServer("single.json");
    Initialize();

    // clang-format off
    const Expected expected[] = {
        {"GET",  "/login.php",         "*"},
        {"POST", "/dorf1.php",         "login.php"},
        {"GET",  "/dorf1.php",         "login.php"},   // the login post's redirect
        {"GET",  "/dorf1.php",         "login.php"},
        {"GET",  "/spieler.php?uid=815", "dorf1.php"},
        {"GET",  "/dorf1.php",         "login.php"},
        {"GET",  "/dorf2.php",         "dorf1.php"},
        {"GET",  "/build.php?id=40",   "dorf2.php"},   // slot 40 is empty: its page is asked for
        {"GET",  "/build.php?gid=0",   "dorf1.php"},
        {"GET",  "/a2b.php",           "dorf2.php"},
    };
    // clang-format on
    const std::vector<sim::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(expected));
    const std::string base = server.baseUrl();
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        const std::string referer = std::string(expected[i].referer) == "*" ? std::string(searchEngineUrl)
                                                                            : base + expected[i].referer;
        EXPECT_EQ(requests[i].header("Referer"), referer);
    }
}

}  // namespace
