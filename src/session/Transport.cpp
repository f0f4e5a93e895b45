#include "session/Transport.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <new>
#include <string_view>

#include <curl/curl.h>

#include "session/EventPump.h"
#include "util/Encoding.h"
#include "util/EventLog.h"

// What one request of a redirect chain brought back.
struct HopAnswer {
    std::string body;
    size_t bodyCap = 0;  // a longer body ends the transfer
    bool overCap = false;
    size_t headerBytes = 0;  // of every response of the hop, interim ones included
    bool headersOverCap = false;
    std::exception_ptr failure;  // what a callback caught, to be judged outside curl's frames
    std::string statusLine;      // as received, without the line end
    std::vector<std::string> setCookies;
    long status = 0;
    std::string location;  // absolute, for a redirect
    std::string error;     // the client's own text when the exchange failed
};

namespace {

// How long one wait for network activity lasts before the window gets its events again.
constexpr int kPollSliceMs = 20;

void EnsureCurlInitialised() {
    struct CurlGlobal {
        CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~CurlGlobal() { curl_global_cleanup(); }
    };
    static CurlGlobal global;
}

bool KeptInFormValue(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;  // the scheme's own when the address names none
    std::string path = "/";

    // Scheme, host and port as an address's beginning: "http://host:80".
    std::string Origin() const { return scheme + "://" + host + ":" + port; }
};

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return parts;
    }
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        const auto take = [handle](CURLUPart part, unsigned int flags, std::string& into) {
            char* text = nullptr;
            if (curl_url_get(handle, part, &text, flags) == CURLUE_OK) {
                into = text;
                curl_free(text);
            }
        };
        take(CURLUPART_SCHEME, 0, parts.scheme);
        take(CURLUPART_HOST, 0, parts.host);
        take(CURLUPART_PORT, CURLU_DEFAULT_PORT, parts.port);
        take(CURLUPART_PATH, 0, parts.path);
    }
    curl_url_cleanup(handle);
    return parts;
}

// Whether two addresses lie on the same server: the same scheme, host name and port. A host
// reached under another name counts as another server, as a browser counts it.
bool SameServer(const UrlParts& a, const UrlParts& b) {
    return !a.scheme.empty() && EqualIgnoringCase(a.scheme, b.scheme) && EqualIgnoringCase(a.host, b.host) &&
           a.port == b.port;
}

// curl's callbacks run inside curl's C frames, which no exception may cross: a failure is kept in
// the answer, and the short return makes curl end the transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    HopAnswer& answer = *static_cast<HopAnswer*>(user);
    const size_t bytes = size * count;
    if (bytes > answer.bodyCap - answer.body.size()) {
        answer.overCap = true;
        return 0;
    }
    try {
        answer.body.append(data, bytes);
    } catch (...) {
        answer.failure = std::current_exception();
        return 0;
    }
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
    HopAnswer& answer = *static_cast<HopAnswer*>(user);
    answer.headerBytes += size * count;
    if (answer.headerBytes > Transport::kHeaderSizeCap) {
        answer.headersOverCap = true;
        return 0;
    }
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    try {
        if (line.starts_with("HTTP/")) {
            // A new response begins (an interim one may have come first): only the last one counts.
            answer.statusLine = std::string(line);
            answer.setCookies.clear();
        } else if (StartsWithIgnoringCase(line, "set-cookie:")) {
            line.remove_prefix(11);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                line.remove_prefix(1);
            }
            answer.setCookies.emplace_back(line);
        }
    } catch (...) {
        answer.failure = std::current_exception();
        return 0;
    }
    return size * count;
}

// A text from the server or about it, made fit for one log line: UTF-8 without control codes, and
// cut after kMaxLoggedBytes (a status line's reason, say, can be as long as a header may be).
std::string LoggableText(std::string_view text) {
    constexpr size_t kMaxLoggedBytes = 200;
    std::string line = SanitizeUtf8(text.substr(0, kMaxLoggedBytes + 4));
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    if (line.size() > kMaxLoggedBytes) {
        size_t cut = kMaxLoggedBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a character
        }
        line.resize(cut);
        line += "…";
    }
    return line;
}

// The log line for a failure caught inside a transfer.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Недостаточно памяти для приёма страницы";
    } catch (const std::exception& e) {
        return std::string("Ошибка при приёме страницы: ") + e.what();
    } catch (...) {
        return "Ошибка при приёме страницы";
    }
}

curl_slist* Append(curl_slist* list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list, line.c_str());
    return extended != nullptr ? extended : list;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string EncodeFormBody(const std::vector<std::string>& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    for (const std::string& line : fields) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq + 1 == line.size()) {
            body += line;
        } else {
            body.append(line, 0, eq + 1);
            for (size_t i = eq + 1; i < line.size(); ++i) {
                const auto c = static_cast<unsigned char>(line[i]);
                if (c == ' ') {
                    body += '+';
                } else if (KeptInFormValue(c)) {
                    body += static_cast<char>(c);
                } else {
                    body += '%';
                    body += kHex[c >> 4];
                    body += kHex[c & 0x0F];
                }
            }
        }
        if (fields.size() >= 2) {
            body += '&';
        }
    }
    return body;
}

struct Transport::Impl {
    Impl() {
        EnsureCurlInitialised();
        multi = curl_multi_init();
    }
    ~Impl() {
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    CURLM* multi = nullptr;
};

namespace {

// One request's easy handle and header list, released however the request ends.
struct EasyRequest {
    EasyRequest() : easy(curl_easy_init()) {}
    ~EasyRequest() {
        curl_slist_free_all(headers);
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
    EasyRequest(const EasyRequest&) = delete;
    EasyRequest& operator=(const EasyRequest&) = delete;

    CURL* easy;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// How a transfer on the multi handle ended, apart from the request's own result.
struct TransferEnd {
    CURLcode result = CURLE_OK;
    CURLMcode multiError = CURLM_OK;  // the multi handle failed; it is not to be used again
    bool aborted = false;             // the program is closing
};

// Runs one easy handle on the multi handle to its end while the window keeps its events. The handle
// is attached for the transfer only, and detached whatever happens in between.
TransferEnd RunTransfer(CURLM* multi, CURL* easy, EventPump& pump) {
    TransferEnd end;
    end.multiError = curl_multi_add_handle(multi, easy);
    if (end.multiError != CURLM_OK) {
        return end;
    }
    struct Detach {
        CURLM* multi;
        CURL* easy;
        CURLMcode& error;
        ~Detach() {
            const CURLMcode removed = curl_multi_remove_handle(multi, easy);
            if (error == CURLM_OK) {
                error = removed;
            }
        }
    } detach{multi, easy, end.multiError};

    for (;;) {
        int running = 0;
        end.multiError = curl_multi_perform(multi, &running);
        if (end.multiError != CURLM_OK) {
            return end;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                end.result = message->data.result;
                return end;
            }
        }
        pump.ProcessEvents();
        if (pump.closing()) {
            end.aborted = true;
            return end;
        }
        end.multiError = curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
        if (end.multiError != CURLM_OK) {
            return end;
        }
    }
}

}  // namespace

Transport::Transport(EventLog& eventLog, EventPump& eventPump)
    : log(eventLog), pump(eventPump), impl(std::make_unique<Impl>()) {
    standingHeaders.push_back("Accept: text/html, */*");
}

Transport::~Transport() = default;

void Transport::SetProxy(const ProxySettings& settings) {
    proxySettings = settings;
    if (!proxySettings.use) {
        proxySettings = ProxySettings{};
    }
}

void Transport::SetSessionHeaders() {
    standingHeaders.assign({
        "Accept: text/html, */*",
        "Accept-Language: ru",
        std::string("User-Agent: ") + kUserAgent,
        "Connection: Keep-Alive",
        "Proxy-Connection: Keep-Alive",
    });
}

void Transport::SetPageSizeCap(size_t bytes) {
    pageSizeCap = bytes;
}

void Transport::CloseConnection() {
    // Requests forbid connection reuse already; a fresh multi handle also drops anything cached.
    if (!busy) {
        impl = std::make_unique<Impl>();
    }
}

bool Transport::GetPage(const std::string& url, const std::string& referer, std::string& page) {
    return Exchange(url, referer, nullptr, page);
}

bool Transport::PostPage(const std::string& url, const std::string& referer, std::vector<std::string> fields,
                         std::string& page) {
    const std::string body = EncodeFormBody(fields);
    return Exchange(url, referer, &body, page);
}

bool Transport::Exchange(const std::string& url, const std::string& referer, const std::string* formBody,
                         std::string& page) {
    page.clear();
    if (busy) {
        // Only a handler run from inside a transfer's event processing can get here; the exchange
        // guard should have kept it out. Refuse rather than nest transfers on one client.
        log.LogLine("Запрос к серверу уже выполняется");
        return false;
    }
    busy = true;
    struct ClearBusy {
        bool& flag;
        ~ClearBusy() { flag = false; }
    } clearBusy{busy};

    try {
        return FollowRedirects(url, referer, formBody, page);
    } catch (...) {
        // Memory that ran out outside curl's callbacks (a page's conversion, a header list): the
        // exchange fails like any other, and the client is left as it was.
        page.clear();
        page.shrink_to_fit();
        log.LogLine(FailureText(std::current_exception()));
        return false;
    }
}

bool Transport::FollowRedirects(const std::string& url, const std::string& referer,
                                const std::string* formBody, std::string& page) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    std::string currentUrl = url;
    const std::string* body = formBody;

    for (int redirects = 0;; ++redirects) {
        const long remainingMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        HopAnswer answer;
        if (!Request(currentUrl, referer, body, remainingMs > 0 ? remainingMs : 1L, answer)) {
            log.LogLine(LoggableText(answer.error));
            return false;
        }
        if (answer.status >= 400 || (IsRedirect(answer.status) && answer.location.empty())) {
            log.LogLine(LoggableText(answer.statusLine));
            return false;
        }
        if (IsRedirect(answer.status)) {
            if (redirects >= kMaxRedirects) {
                log.LogLine("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
                return false;
            }
            // As browsers do: a 303, and a 301 or 302 after a post, fetch the new place with a GET.
            if (answer.status == 301 || answer.status == 302 || answer.status == 303) {
                body = nullptr;
            }
            // A 307 or 308 would send the same form body on, and a login's body holds the account
            // and password: they go to no server but the one they were posted to.
            const UrlParts next = SplitUrl(answer.location);
            if (body != nullptr && !SameServer(SplitUrl(currentUrl), next)) {
                log.LogLine("Перенаправление формы на другой сервер отклонено: " +
                            LoggableText(next.scheme.empty() ? answer.location : next.Origin()));
                return false;
            }
            currentUrl = answer.location;
            continue;
        }
        page = SanitizeUtf8(answer.body);
        return true;
    }
}

bool Transport::Request(const std::string& url, const std::string& referer, const std::string* body,
                        long timeoutMs, HopAnswer& answer) {
    const UrlParts target = SplitUrl(url);
    answer.bodyCap = pageSizeCap;

    EasyRequest request;
    CURL* easy = request.easy;
    if (easy == nullptr || impl->multi == nullptr) {
        answer.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        impl = std::make_unique<Impl>();
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed here rather than by curl, so that every hop carries the cookies
    // this program's store holds. Each hop is a request of its own, so the client's limit to the
    // web's own schemes applies to every hop, the first and each redirect's target alike.
    // A client that cannot be held to them makes no request at all.
    if (curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        answer.error = curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL);
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    // An announced length above the cap is refused before any of the body comes; a body without
    // one is counted as it arrives (OnBody).
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(pageSizeCap));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);

    // An empty proxy text also keeps curl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxySettings.use ? proxySettings.host.c_str() : "");
    if (proxySettings.use) {
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxySettings.port));
        if (!proxySettings.user.empty() || !proxySettings.password.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxySettings.user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxySettings.password.c_str());
        }
    }

    for (const std::string& line : standingHeaders) {
        request.headers = Append(request.headers, line);
    }
    if (!referer.empty()) {
        request.headers = Append(request.headers, "Referer: " + referer);
    }
    const std::string cookieHeader = cookies.HeaderFor(target.host, target.path, std::time(nullptr));
    if (!cookieHeader.empty()) {
        request.headers = Append(request.headers, "Cookie: " + cookieHeader);
    }
    request.headers = Append(request.headers, "Expect:");  // no "100-continue" round trip before a post body
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headers);

    if (body != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }

    const TransferEnd end = RunTransfer(impl->multi, easy, pump);
    if (end.multiError != CURLM_OK) {
        // The multi handle is in a state nothing can be trusted of; the next request gets a new one.
        answer.error = curl_multi_strerror(end.multiError);
        impl = std::make_unique<Impl>();
        return false;
    }
    if (end.aborted) {
        answer.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }

    // Cookies count even on an error answer: the server said them.
    int refused = 0;
    for (const std::string& setCookie : answer.setCookies) {
        refused += cookies.Store(target.host, setCookie, std::time(nullptr)) ? 0 : 1;
    }
    if (refused > 0) {
        log.LogLine("Cookie сервера не сохранены (чужой домен, длиннее " +
                    std::to_string(CookieStore::kMaxCookieBytes) + " байт или больше " +
                    std::to_string(CookieStore::kMaxCookiesPerHost) +
                    " на сервер): " + std::to_string(refused));
    }

    if (answer.failure) {
        answer.error = FailureText(answer.failure);
        return false;
    }
    if (answer.headersOverCap) {
        answer.error = "Заголовки ответа длиннее " + std::to_string(kHeaderSizeCap) + " байт, приём прерван";
        return false;
    }
    if (answer.overCap || end.result == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "Страница длиннее " + std::to_string(pageSizeCap) + " байт, приём прерван";
        return false;
    }
    if (end.result != CURLE_OK) {
        answer.error = request.errorBuffer[0] != '\0' ? std::string(request.errorBuffer)
                                                      : curl_easy_strerror(end.result);
        return false;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        answer.location = location;
    }
    return true;
}
