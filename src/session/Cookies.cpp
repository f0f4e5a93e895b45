#include "session/Cookies.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <curl/curl.h>

namespace velmo::session {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// An IPv4 or IPv6 address rather than a name.
bool IsAddress(std::string_view host) {
    return host.find(':') != std::string_view::npos ||
           host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool DomainMatches(const Cookie& cookie, const std::string& host) {
    if (cookie.hostOnly || IsAddress(host)) {
        return host == cookie.domain;
    }
    return host == cookie.domain || (host.size() > cookie.domain.size() && host.ends_with(cookie.domain) &&
                                     host[host.size() - cookie.domain.size() - 1] == '.');
}

// RFC 6265, 5.1.4.
bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
    if (requestPath == cookiePath) {
        return true;
    }
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

bool Expired(const Cookie& cookie, std::time_t now) {
    return cookie.expires && *cookie.expires <= now;
}

}  // namespace

// Long: one pass over the attributes in the order the header gives them, with every refusal
// next to the check that makes it, so what a hostile header can do is read in one place.
bool CookieStore::Store(std::string_view host, std::string_view setCookie, std::time_t now, Channel channel) {
    if (setCookie.size() > kMaxCookieBytes) {
        return false;
    }
    size_t end = setCookie.find(';');
    const std::string_view pair = Trim(setCookie.substr(0, end));
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
        return true;
    }
    Cookie cookie;
    cookie.name = std::string(Trim(pair.substr(0, eq)));
    cookie.value = std::string(Trim(pair.substr(eq + 1)));
    if (cookie.name.empty()) {
        return true;
    }
    const std::string requestHost = Lower(host);
    cookie.domain = requestHost;

    std::optional<std::time_t> maxAgeExpiry;
    while (end != std::string_view::npos) {
        setCookie.remove_prefix(end + 1);
        end = setCookie.find(';');
        const std::string_view attribute = Trim(setCookie.substr(0, end));
        const size_t aeq = attribute.find('=');
        const std::string name = Lower(Trim(attribute.substr(0, aeq)));
        const std::string value =
            aeq == std::string_view::npos ? std::string() : std::string(Trim(attribute.substr(aeq + 1)));
        if (name == "path") {
            cookie.path = value;
        } else if (name == "domain" && !value.empty()) {
            std::string_view domain = value;
            if (domain.front() == '.') {
                domain.remove_prefix(1);
            }
            cookie.domain = Lower(domain);
            cookie.hostOnly = false;
        } else if (name == "max-age") {
            char* parsedEnd = nullptr;
            const long long seconds = std::strtoll(value.c_str(), &parsedEnd, 10);
            if (!value.empty() && parsedEnd != nullptr && *parsedEnd == '\0') {
                // A server may name any age; one past the end of time lives until the program ends
                // rather than wrapping round into the past.
                const std::time_t latest = std::numeric_limits<std::time_t>::max();
                if (seconds <= 0) {
                    maxAgeExpiry = now;
                } else if (seconds >= latest - std::max<std::time_t>(now, 0)) {
                    maxAgeExpiry = latest;
                } else {
                    maxAgeExpiry = now + static_cast<std::time_t>(seconds);
                }
            }
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "expires") {
            const std::time_t when = curl_getdate(value.c_str(), nullptr);
            if (when != -1) {
                cookie.expires = when;
            }
        }
    }
    if (maxAgeExpiry) {
        cookie.expires = maxAgeExpiry;  // Max-Age wins over Expires
    }
    // The rule of this program: no path (or one that is no path) means the whole server.
    if (cookie.path.empty() || cookie.path.front() != '/') {
        cookie.path = "/";
    }

    // A server sets cookies for itself and its parent domains only, never for another site.
    if (!cookie.hostOnly && !DomainMatches(cookie, requestHost)) {
        return false;
    }
    // Nor for a whole top-level domain: a bare name such as "com" would reach every server under
    // it. Only a host of that very name keeps such a cookie, as its own (RFC 6265, 5.3, step 5).
    if (!cookie.hostOnly && cookie.domain.find('.') == std::string::npos) {
        if (cookie.domain != requestHost) {
            return false;
        }
        cookie.hostOnly = true;
    }
    // A Secure cookie set over plain http could be read or forged by anyone on the way; a browser
    // refuses it (RFC 6265bis, 5.6, step 8).
    if (cookie.secure && channel != Channel::Https) {
        return false;
    }
    auto same = std::find_if(all.begin(), all.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    if (Expired(cookie, now)) {
        if (same != all.end()) {
            all.erase(same);
        }
        return true;
    }
    if (same != all.end()) {
        *same = std::move(cookie);
        return true;
    }
    const auto ofDomain =
        std::count_if(all.begin(), all.end(), [&](const Cookie& c) { return c.domain == cookie.domain; });
    if (ofDomain >= kMaxCookiesPerHost || all.size() >= kMaxCookies) {
        return false;
    }
    all.push_back(std::move(cookie));
    return true;
}

std::string CookieStore::HeaderFor(std::string_view host, std::string_view path, std::time_t now,
                                   Channel channel) const {
    const std::string lowerHost = Lower(host);
    const std::string_view requestPath = path.empty() ? std::string_view("/") : path;
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : all) {
        if (!Expired(cookie, now) && (!cookie.secure || channel == Channel::Https) &&
            DomainMatches(cookie, lowerHost) && PathMatches(cookie.path, requestPath)) {
            matching.push_back(&cookie);
        }
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

}  // namespace velmo::session
