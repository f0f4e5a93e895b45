/*
 * Checks which cookies a CookieStore accepts and which it sends back. Store() takes the host, the
 * text of a Set-Cookie header, the time and the channel, and tells whether the cookie was
 * accepted; HeaderFor() builds the Cookie header for a host, path, time and channel, empty when
 * nothing fits. The time is passed in, so expiry is tested without waiting.
 */
#include <string>

#include <gtest/gtest.h>

#include "session/Cookies.h"

using velmo::session::Channel;
using velmo::session::CookieStore;

namespace {

constexpr std::time_t kNow = 1700000000;
constexpr Channel kHttp = Channel::Http;
constexpr Channel kHttps = Channel::Https;

// One cookie set and one request made at the same moment; an empty header means the cookie must
// not be sent.
struct Case {
    const char* name;
    std::string setCookie;
    std::string requestPath;
    std::string header;
};

// A path matches whole segments: /deep covers /deep/page but not /deeper. A path that does not
// start with a slash counts as none, so the cookie goes to every page. The two huge ages must be
// capped, since adding them to the current time would overflow and could make the cookie look
// expired.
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
        store.Store("game.example", c.setCookie, kNow, kHttp);
        EXPECT_EQ(store.HeaderFor("game.example", c.requestPath, kNow, kHttp), c.header);
    }
}

TEST(CookieStore, KeepsCookiesPerServer) {
    CookieStore store;
    store.Store("game.example.org", "s=1", kNow, kHttp);
    store.Store("game.example.org", "wide=2; Domain=.example.org", kNow, kHttp);
    EXPECT_EQ(store.HeaderFor("other.host", "/", kNow, kHttp), "");
    EXPECT_EQ(store.HeaderFor("www.example.org", "/", kNow, kHttp), "wide=2");
    EXPECT_EQ(store.HeaderFor("GAME.example.org", "/", kNow, kHttp), "s=1; wide=2");
}

TEST(CookieStore, ReplacesAndRemovesByNameAndPath) {
    CookieStore store;
    store.Store("h", "s=1", kNow, kHttp);
    store.Store("h", "d=1; Path=/deep", kNow, kHttp);
    // No path and Path=/ are the same key, so this replaces s=1, while d with its own path is left
    // alone.
    store.Store("h", "s=2; Path=/", kNow, kHttp);
    EXPECT_EQ(store.HeaderFor("h", "/deep/x", kNow, kHttp), "d=1; s=2");  // longer path first
    store.Store("h", "s=gone; Max-Age=-1", kNow, kHttp);
    EXPECT_EQ(store.HeaderFor("h", "/deep/x", kNow, kHttp), "d=1");
    // The negative age deletes the stored cookie and does not merely hide it from the header.
    EXPECT_EQ(store.cookies().size(), 1u);
}

TEST(CookieStore, ExpiresWithTime) {
    CookieStore store;
    store.Store("h", "s=1; Max-Age=60", kNow, kHttp);
    EXPECT_EQ(store.HeaderFor("h", "/", kNow + 59, kHttp), "s=1");
    // The end is exclusive: at exactly 60 seconds the cookie is already gone.
    EXPECT_EQ(store.HeaderFor("h", "/", kNow + 60, kHttp), "");
}

// A Domain must be the host itself or a parent at a dot, so ame.example.org is refused although
// game.example.org ends with it. A leading dot and upper case make no difference.
TEST(CookieStore, RefusesWhatAServerMayNotSet) {
    struct Refusal {
        const char* name;
        std::string setCookie;
        bool stored;
        std::string sentTo;  // a host the cookie must reach, or must not when refused
    };
    // The limit counts the whole header text, attributes included: 2 bytes for the name and equals
    // sign, 4,086 of value and 8 for the path make 4,096.
    const std::string exactly4096 = "s=" + std::string(4096 - 2 - 8, 'v') + "; Path=/";
    // clang-format off
    const Refusal cases[] = {
        {"domain of another site",            "s=1; Domain=other.host",      false, "other.host"},
        {"domain that is no parent",          "s=1; Domain=ame.example.org", false, "ame.example.org"},
        {"domain of its own parent",          "s=1; Domain=.example.org",    true,  "www.example.org"},
        {"domain of itself",                  "s=1; Domain=GAME.example.org", true, "game.example.org"},
        {"a bare top-level name",             "s=1; Domain=org",             false, "www.example.org"},
        {"a bare top-level name with a dot",  "s=1; Domain=.ORG",            false, "www.example.org"},
        {"4,096 bytes",                       exactly4096,                   true,  "game.example.org"},
        {"4,097 bytes",                       exactly4096 + "x",             false, "game.example.org"},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore store;
        EXPECT_EQ(store.Store("game.example.org", c.setCookie, kNow, kHttp), c.stored);
        // Asks the host named by the refused Domain as well, so a cookie that was refused but kept
        // anyway would show up.
        EXPECT_EQ(store.HeaderFor(c.sentTo, "/", kNow, kHttp).empty(), !c.stored);
    }
    // An address is no name: none of its parts is a parent domain.
    CookieStore store;
    EXPECT_FALSE(store.Store("127.0.0.1", "s=1; Domain=0.0.1", kNow, kHttp));
    EXPECT_TRUE(store.Store("127.0.0.1", "s=1; Domain=127.0.0.1", kNow, kHttp));
    EXPECT_EQ(store.HeaderFor("127.0.0.1", "/", kNow, kHttp), "s=1");
}

// The limit holds for each host on its own. A full host refuses a new name but still accepts a new
// value for a name it has, and that cookie keeps its place in the header.
TEST(CookieStore, KeepsFiftyCookiesAServerAndTheirChanges) {
    CookieStore store;
    for (int i = 0; i < CookieStore::kMaxCookiesPerHost; ++i) {
        ASSERT_TRUE(store.Store("h", "c" + std::to_string(i) + "=1", kNow, kHttp));
    }
    EXPECT_FALSE(store.Store("h", "one=more", kNow, kHttp));
    EXPECT_TRUE(store.Store("h", "c0=changed", kNow, kHttp));
    EXPECT_TRUE(store.Store("other", "one=more", kNow, kHttp));
    // With position 0, rfind can match only at the start, so this checks that the header begins
    // with these two cookies.
    EXPECT_EQ(store.HeaderFor("h", "/", kNow, kHttp).rfind("c0=changed; c1=1; ", 0), 0u);
    EXPECT_EQ(store.HeaderFor("h", "/", kNow, kHttp).find("one=more"), std::string::npos);
    // A cookie that is removed makes room again.
    EXPECT_TRUE(store.Store("h", "c1=; Max-Age=0", kNow, kHttp));
    EXPECT_TRUE(store.Store("h", "one=more", kNow, kHttp));
}

}  // namespace

// A name without a dot is accepted as Domain when it equals the host, unlike org above, but the
// cookie then stays with that host and is not sent to names below it.
TEST(CookieStore, AHostOfASingleNameKeepsItsOwnDomainCookieForItselfOnly) {
    CookieStore store;
    EXPECT_TRUE(store.Store("localhost", "s=1; Domain=localhost", kNow, kHttp));
    EXPECT_EQ(store.HeaderFor("localhost", "/", kNow, kHttp), "s=1");
    EXPECT_EQ(store.HeaderFor("game.localhost", "/", kNow, kHttp), "");
}

// Secure is checked twice: Store() refuses such a cookie over http, and HeaderFor() leaves it out
// of an http request. The plain cookie passes in all three cases, which shows that the channel
// affects the Secure one alone.
TEST(CookieStore, SendsSecureCookiesOverHttpsOnly) {
    struct Case {
        const char* name;
        Channel setOver;
        Channel requestOver;
        std::string header;
    };
    const Case kCases[] = {
        {"set and sent over https", kHttps, kHttps, "plain=1; s=1"},
        {"set over https, asked over http", kHttps, kHttp, "plain=1"},
        {"set over http: refused", kHttp, kHttps, "plain=1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CookieStore store;
        ASSERT_TRUE(store.Store("game.example.org", "plain=1", kNow, c.setOver));
        EXPECT_EQ(store.Store("game.example.org", "s=1; Secure; HttpOnly", kNow, c.setOver),
                  c.setOver == kHttps);
        EXPECT_EQ(store.HeaderFor("game.example.org", "/", kNow, c.requestOver), c.header);
    }
}
