#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::session {

// The program's cookie store: in memory for the life of the run, never written to disk.
// Every cookie the server sets is accepted within the bounds of Store(). A cookie set without a Path
// attribute is kept with the path "/", so it goes with every request to that server whatever page set it (a
// browser would narrow it to the setting page's directory; the session cookies of the game must not be).
// Whether an exchange went over https: cookies marked Secure are taken and sent over https only.
enum class Channel { Http, Https };

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;    // lower case, without a leading '.'
    bool hostOnly = true;  // no Domain attribute: only this exact host
    std::string path;
    std::optional<std::time_t> expires;  // none: lives until the program ends
    bool secure = false;                 // sent over https only
};

class CookieStore {
public:
    // The least a browser keeps, and all a server of the game needs many times over.
    static constexpr int kMaxCookiesPerHost = 50;
    static constexpr size_t kMaxCookieBytes = 4096;  // the whole Set-Cookie value
    static constexpr size_t kMaxCookies = 1000;      // of all servers together

    // Takes one Set-Cookie header value received from `host`. A cookie whose Max-Age is zero or
    // less, or whose Expires lies in the past, removes the stored cookie of the same name, domain and path.
    // False when the cookie is refused: its Domain is not `host` or a parent of it, or is a bare
    // top-level name ("com", ".com") other than `host` itself; it is marked Secure and came over
    // plain http; it is longer than kMaxCookieBytes; or it is new to a domain that holds
    // kMaxCookiesPerHost already (or the store kMaxCookies). A changed cookie always replaces the
    // one it changes.
    bool Store(std::string_view host, std::string_view setCookie, std::time_t now, Channel channel);

    // The Cookie header value for a request to `host` and `path` ("a=1; b=2"); empty when no
    // cookie applies. Secure cookies only when the request goes over https. Longer paths first,
    // then older cookies first.
    std::string HeaderFor(std::string_view host, std::string_view path, std::time_t now,
                          Channel channel) const;

    const std::vector<Cookie>& cookies() const { return all; }
    void Clear() { all.clear(); }

private:
    std::vector<Cookie> all;  // in the order they were first set
};

}  // namespace velmo::session
