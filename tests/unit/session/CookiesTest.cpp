#include <string>

#include <gtest/gtest.h>

#include "session/Cookies.h"

namespace {

constexpr std::time_t kNow = 1700000000;

struct Case {
    const char* name;
    std::string setCookie;
    std::string requestPath;
    std::string header;
};

TEST(CookieStore, SendsACookieByItsPath) {
    // clang-format off
    const Case cases[] = {
        {"no path: every page",          "s=1",                        "/other/page.php", "s=1"},
        {"no path from a deep page",     "s=1; HttpOnly",              "/",               "s=1"},
        {"path: below it",               "s=1; Path=/deep",            "/deep/page",      "s=1"},
        {"path: the path itself",        "s=1; Path=/deep",            "/deep",           "s=1"},
        {"path: elsewhere",              "s=1; Path=/deep",            "/dorf1.php",      ""},
        {"path: a longer sibling",       "s=1; Path=/deep",            "/deeper",         ""},
        {"path not starting with /",     "s=1; Path=x",                "/any",            "s=1"},
        {"expired by Max-Age",           "s=1; Max-Age=0",             "/",               ""},
        {"expired by date",              "s=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", "/", ""},
        {"future date kept",             "s=1; Expires=Wed, 01 Jan 2200 00:00:00 GMT", "/", "s=1"},
        {"age past the end of time",     "s=1; Max-Age=9223372036854775807", "/",     "s=1"},
        {"age beyond any number",        "s=1; Max-Age=99999999999999999999999", "/", "s=1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore store;
        store.Store("game.example", c.setCookie, kNow);
        EXPECT_EQ(store.HeaderFor("game.example", c.requestPath, kNow), c.header);
    }
}

TEST(CookieStore, KeepsCookiesPerServer) {
    CookieStore store;
    store.Store("game.example", "s=1", kNow);
    store.Store("game.example", "wide=2; Domain=.example", kNow);
    EXPECT_EQ(store.HeaderFor("other.host", "/", kNow), "");
    EXPECT_EQ(store.HeaderFor("www.example", "/", kNow), "wide=2");
    EXPECT_EQ(store.HeaderFor("GAME.example", "/", kNow), "s=1; wide=2");
}

TEST(CookieStore, ReplacesAndRemovesByNameAndPath) {
    CookieStore store;
    store.Store("h", "s=1", kNow);
    store.Store("h", "d=1; Path=/deep", kNow);
    store.Store("h", "s=2; Path=/", kNow);
    EXPECT_EQ(store.HeaderFor("h", "/deep/x", kNow), "d=1; s=2");  // longer path first
    store.Store("h", "s=gone; Max-Age=-1", kNow);
    EXPECT_EQ(store.HeaderFor("h", "/deep/x", kNow), "d=1");
    EXPECT_EQ(store.cookies().size(), 1u);
}

TEST(CookieStore, ExpiresWithTime) {
    CookieStore store;
    store.Store("h", "s=1; Max-Age=60", kNow);
    EXPECT_EQ(store.HeaderFor("h", "/", kNow + 59), "s=1");
    EXPECT_EQ(store.HeaderFor("h", "/", kNow + 60), "");
}

}  // namespace
