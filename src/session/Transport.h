#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/Cookies.h"
#include "util/Task.h"

namespace velmo::util {
class EventLog;
}  // namespace velmo::util

namespace velmo::session {

class EventPump;
struct HopAnswer;

struct ProxySettings {
    bool use = false;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;  // never logged
};

// The form body of a field list: lines joined by '&', with one more '&' after the last when there
// are two lines or more. In each line the part up to the first '=' goes unchanged; the value after
// it is encoded: a blank becomes '+', ASCII letters and digits stay, every other byte becomes '%'
// and two upper-case hex digits. A line with nothing after its '=' (or without '=') goes unchanged.
// This is the game's own form encoding, not curl's, which would differ in the marks it keeps.
std::string EncodeFormBody(const std::vector<std::string>& fields);

// The path of an address, without scheme, host, query or fragment: "/dorf1.php".
std::string PagePath(std::string_view url);

// Why an exchange failed, as far as the client can tell. A caller that explains a failure to the
// user (a login, say) tells a server out of reach from one that refused it.
enum class FailureKind {
    None,         // the exchange brought its page
    Unreachable,  // no connection to the server or the proxy, or no answer in time
    Certificate,  // the server's certificate was not accepted
    Other,        // an error status, a page past its cap, a refused redirect, the program closing, ...
};

struct ExchangeFailure {
    FailureKind kind = FailureKind::None;
    std::string line;  // the one log line of the failure; empty for None
};

// The kind and the log line of a transfer curl could not make, in Russian: the server (host, or
// host and port for a connection) and the reason, with curl's own text in parentheses after it.
// `proxy` is the proxy's "host:port" when one is used, else empty. Other with an empty line for a
// failure none of these classes fit; the caller then logs curl's text as it is. The outside parts
// (host, port, proxy, curl's text) are made fit for one log line as every other text from outside
// is.
ExchangeFailure DescribeConnectionFailure(int curlCode, std::string_view curlText, std::string_view host,
                                          std::string_view port, std::string_view proxy);

// The program's HTTP client: one object for the life of the window, with its standing headers,
// its cookie store and its proxy. Every request goes on a fresh connection that is closed after it.
//
// The transfers run on the thread's event loop: GetPageAsync and PostPageAsync are tasks that wait
// for curl on the loop's socket notifiers and timers, so the window goes on handling its events
// while a page comes. When the pump's closingSignal() is closed, a waiting transfer ends at once,
// as a failure with curl's "aborted by callback" text. The transport outlives its transfers. Commands
// that talk to the server are kept out by the exchange guard; a second request while one runs is
// refused with one log line.
//
//     std::string page;
//     const bool came = co_await transport.GetPageAsync(url, referer, page);
//     if (!came) {
//         co_return;  // the one log line is written
//     }
//
// Headers of every request: Accept "text/html, */*" from creation; Accept-Language, User-Agent,
// Connection and Proxy-Connection after SetSessionHeaders(); Referer when the call names one;
// Cookie from the store; Host and, for a post, Content-Type and Content-Length from the client.
//
// An https server's certificate is checked against the system's store of authorities, or against
// the bundle the environment names as curl's own tool reads it: CURL_CA_BUNDLE, else SSL_CERT_FILE.
// The check is never turned off: a certificate that fails it ends the exchange before any request
// is sent.
class Transport {
public:
    Transport(util::EventLog& log, EventPump& pump);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // GET `url` with redirects followed; `page` gets the final answer's body as UTF-8 (bytes that are
    // no UTF-8 replaced). On any failure (no connection, broken connection, an error status of 400
    // or more, time-out, the program closing, a page or headers past their caps, memory running out)
    // exactly one line goes to the log: for a connection or certificate failure the Russian line of
    // DescribeConnectionFailure, else the client's own error text or the answer's status line as
    // received (made UTF-8 without control codes, and cut after 200 bytes); `page` is empty and
    // the result false. Cookies the store refuses (CookieStore::Store) add one line an answer.
    // `page` must outlive the task.
    util::Task<bool> GetPageAsync(std::string url, std::string referer, std::string& page);

    // POST the fields as a form body (EncodeFormBody) in an HTTP/1.0 request; otherwise as GetPage.
    // A redirect answer to the post is followed with a GET (303, and 301/302 as browsers do) or with
    // the same post (307/308). The same post goes only to the same scheme, host and port: a 307 or
    // 308 to any other ends the exchange with one log line, "Перенаправление формы на другой сервер
    // отклонено: " and the other server's scheme, host and port.
    util::Task<bool> PostPageAsync(std::string url, std::string referer, std::vector<std::string> fields,
                                   std::string& page);

    // How the exchange that ended last ended: its kind of failure and the one line it logged, or
    // None when it brought its page. A request refused because another one runs ends at once.
    const ExchangeFailure& lastFailure() const { return failure; }

    // The pump whose closing ends this client's transfers.
    EventPump& eventPump() { return pump; }

    // Takes effect from the next request. With `use` off no proxy is used at all, whatever the other
    // fields hold and whatever the environment says.
    void SetProxy(const ProxySettings& settings);
    const ProxySettings& proxy() const { return proxySettings; }

    // Accept-Language "ru", the program's User-Agent, Connection and Proxy-Connection "Keep-Alive".
    void SetSessionHeaders();

    // Drops whatever connection the client might still hold.
    void CloseConnection();

    CookieStore& cookieStore() { return cookies; }

    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kRequestTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 15;
    // The longest page body kept, in bytes: far above any page of the game (a few hundred
    // kilobytes at most), low enough that a page without end cannot exhaust memory.
    static constexpr size_t kPageSizeCap = 16 * 1024 * 1024;
    // The most header bytes one answer may bring (a sound one brings a few hundred): more ends the
    // transfer with one log line, "Заголовки ответа длиннее N байт, приём прерван".
    static constexpr size_t kHeaderSizeCap = 256 * 1024;

    // Past the cap a transfer ends with one log line, "Страница длиннее N байт, приём прерван",
    // and fails like any other. Tests set a small cap so that their pages stay small.
    void SetPageSizeCap(size_t bytes);

private:
    struct Impl;
    // Runs the exchange and its redirect hops; any failure leaves the client usable for the next.
    util::Task<bool> Exchange(const std::string& url, const std::string& referer, const std::string* formBody,
                              std::string& page);
    util::Task<bool> FollowRedirects(const std::string& url, const std::string& referer,
                                     const std::string* formBody, std::string& page);
    // One request of a redirect chain: built, carried over the wire, its answer read. False with
    // answer.error set when it failed.
    util::Task<bool> Request(const std::string& url, const std::string& referer, const std::string* body,
                             long timeoutMs, HopAnswer& answer);
    // Logs the one line of a failed exchange and keeps it as the last failure.
    void Fail(FailureKind kind, std::string line);
    // Reports the last failure, of the exchange with `url`, to the journal.
    void RecordFailure(const std::string& url);

    util::EventLog& log;
    EventPump& pump;
    std::unique_ptr<Impl> impl;
    std::vector<std::string> standingHeaders;
    ProxySettings proxySettings;
    CookieStore cookies;
    ExchangeFailure failure;
    bool busy = false;
    size_t pageSizeCap = kPageSizeCap;
};

inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Avant Browser";

}  // namespace velmo::session
