#include <string>

#include <gtest/gtest.h>

#include "session/Cookies.h"

using velmo::session::CookieStore;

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

TEST(CookieStore, RefusesWhatAServerMayNotSet) {
    struct Refusal {
        const char* name;
        std::string setCookie;
        bool stored;
        std::string sentTo;  // a host the cookie must reach, or must not when refused
    };
    const std::string exactly4096 = "s=" + std::string(4096 - 2 - 8, 'v') + "; Path=/";
    // clang-format off
    const Refusal cases[] = {
        {"domain of another site",            "s=1; Domain=other.host",      false, "other.host"},
        {"domain that is no parent",          "s=1; Domain=ame.example",     false, "ame.example"},
        {"domain of its own parent",          "s=1; Domain=.example",        true,  "www.example"},
        {"domain of itself",                  "s=1; Domain=GAME.example",    true,  "game.example"},
        {"4,096 bytes",                       exactly4096,                   true,  "game.example"},
        {"4,097 bytes",                       exactly4096 + "x",             false, "game.example"},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore store;
        EXPECT_EQ(store.Store("game.example", c.setCookie, kNow), c.stored);
        EXPECT_EQ(store.HeaderFor(c.sentTo, "/", kNow).empty(), !c.stored);
    }
    // An address is no name: none of its parts is a parent domain.
    CookieStore store;
    EXPECT_FALSE(store.Store("127.0.0.1", "s=1; Domain=0.0.1", kNow));
    EXPECT_TRUE(store.Store("127.0.0.1", "s=1; Domain=127.0.0.1", kNow));
    EXPECT_EQ(store.HeaderFor("127.0.0.1", "/", kNow), "s=1");
}

TEST(CookieStore, KeepsFiftyCookiesAServerAndTheirChanges) {
    CookieStore store;
    for (int i = 0; i < CookieStore::kMaxCookiesPerHost; ++i) {
        ASSERT_TRUE(store.Store("h", "c" + std::to_string(i) + "=1", kNow));
    }
    EXPECT_FALSE(store.Store("h", "one=more", kNow));
    EXPECT_TRUE(store.Store("h", "c0=changed", kNow));
    EXPECT_TRUE(store.Store("other", "one=more", kNow));
    EXPECT_EQ(store.HeaderFor("h", "/", kNow).rfind("c0=changed; c1=1; ", 0), 0u);
    EXPECT_EQ(store.HeaderFor("h", "/", kNow).find("one=more"), std::string::npos);
    // A cookie that is removed makes room again.
    EXPECT_TRUE(store.Store("h", "c1=; Max-Age=0", kNow));
    EXPECT_TRUE(store.Store("h", "one=more", kNow));
}

}  // namespace
