#include "session/Transport.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include <curl/curl.h>

#include "session/EventPump.h"
#include "util/Encoding.h"
#include "util/EventLog.h"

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

struct UrlParts {
    std::string host;
    std::string path = "/";
};

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return parts;
    }
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
            parts.host = text;
            curl_free(text);
        }
        if (curl_url_get(handle, CURLUPART_PATH, &text, 0) == CURLUE_OK) {
            parts.path = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(handle);
    return parts;
}

// What one request of a redirect chain brought back.
struct Answer {
    std::string body;
    std::string statusLine;  // as received, without the line end
    std::vector<std::string> setCookies;
    long status = 0;
    std::string location;  // absolute, for a redirect
    std::string error;     // the client's own text when the exchange failed
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Answer*>(user)->body.append(data, size * count);
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Answer& answer = *static_cast<Answer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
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
    return size * count;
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
    ~Impl() { curl_multi_cleanup(multi); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    CURLM* multi = nullptr;
};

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

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    std::string currentUrl = url;
    const std::string* body = formBody;

    for (int redirects = 0;; ++redirects) {
        Answer answer;
        const UrlParts target = SplitUrl(currentUrl);
        const long remainingMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());

        CURL* easy = curl_easy_init();
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(easy, CURLOPT_URL, currentUrl.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed here rather than by curl, so that every hop carries the cookies
        // this program's store holds; hence the client is limited to the web's own schemes.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remainingMs > 0 ? remainingMs : 1L);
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

        curl_slist* headers = nullptr;
        for (const std::string& line : standingHeaders) {
            headers = Append(headers, line);
        }
        if (!referer.empty()) {
            headers = Append(headers, "Referer: " + referer);
        }
        const std::string cookieHeader = cookies.HeaderFor(target.host, target.path, std::time(nullptr));
        if (!cookieHeader.empty()) {
            headers = Append(headers, "Cookie: " + cookieHeader);
        }
        headers = Append(headers, "Expect:");  // no "100-continue" round trip before a post body
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

        if (body != nullptr) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str());
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        }

        CURLcode result = CURLE_OK;
        curl_multi_add_handle(impl->multi, easy);
        for (bool done = false; !done;) {
            int running = 0;
            curl_multi_perform(impl->multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(impl->multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done) {
                break;
            }
            pump.ProcessEvents();
            if (pump.closing()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                errorBuffer[0] = '\0';
                break;
            }
            curl_multi_poll(impl->multi, nullptr, 0, kPollSliceMs, nullptr);
        }
        curl_multi_remove_handle(impl->multi, easy);

        if (result == CURLE_OK) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
            char* location = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
                location != nullptr) {
                answer.location = location;
            }
        } else {
            answer.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(result);
        }
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);

        // Cookies count even on an error answer: the server said them.
        for (const std::string& setCookie : answer.setCookies) {
            cookies.Store(target.host, setCookie, std::time(nullptr));
        }

        if (result != CURLE_OK) {
            log.LogLine(answer.error);
            return false;
        }
        if (answer.status >= 400 || (IsRedirect(answer.status) && answer.location.empty())) {
            log.LogLine(answer.statusLine);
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
            currentUrl = answer.location;
            continue;
        }
        page = SanitizeUtf8(answer.body);
        return true;
    }
}
