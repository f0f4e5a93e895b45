#include "session/Transport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "session/Closing.h"
#include "session/EventPump.h"
#include "session/LoopResume.h"
#include "util/Encoding.h"
#include "util/EventLog.h"
#include "util/Text.h"

namespace velmo::session {

using util::EventLog;
using util::MakeValidUtf8;
using util::SanitizeUtf8;
using util::Task;
using util::WithoutControlCharacters;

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
    std::string location;         // absolute, for a redirect
    std::string error;            // the client's own text when the exchange failed
    bool errorFitForLog = false;  // error is a whole log line already, its outside parts cleaned
    FailureKind errorKind = FailureKind::Other;  // an unreachable server or a refused certificate
};

namespace {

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

Channel ChannelOf(const UrlParts& target) {
    return EqualIgnoringCase(target.scheme, "https") ? Channel::Https : Channel::Http;
}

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
    std::string line = WithoutControlCharacters(SanitizeUtf8(text.substr(0, kMaxLoggedBytes + 4)), '?');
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

// Whether curl's text of a failed certificate check tells this reason.
bool Tells(std::string_view curlText, std::string_view reason) {
    return curlText.find(reason) != std::string_view::npos;
}

curl_slist* Append(curl_slist* list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list, line.c_str());
    return extended != nullptr ? extended : list;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

ExchangeFailure DescribeConnectionFailure(int curlCode, std::string_view curlText, std::string_view host,
                                          std::string_view port, std::string_view proxy) {
    const std::string server = LoggableText(host);
    const std::string serverAndPort = server + ":" + LoggableText(port);
    std::string reason;
    FailureKind kind = FailureKind::Unreachable;
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_COULDNT_RESOLVE_HOST:
            reason = "Имя сервера " + server + " не найдено";
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
            reason = "Имя прокси-сервера " + LoggableText(proxy) + " не найдено";
            break;
        case CURLE_COULDNT_CONNECT:
            // Through a proxy, the connection curl could not make is the one to the proxy.
            reason = (proxy.empty() ? "Сервер " + serverAndPort : "Прокси-сервер " + LoggableText(proxy)) +
                     " недоступен: соединение не установлено";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            reason = "Сервер " + serverAndPort + " не ответил вовремя";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            reason = "Защищённое соединение с сервером " + serverAndPort + " не установлено";
            break;
        case CURLE_SSL_CACERT_BADFILE:
            kind = FailureKind::Certificate;
            reason = "Файл центров сертификации не прочитан, сервер " + server + " не проверен";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            // One code for every failed check; only curl's text tells which check it was.
            kind = FailureKind::Certificate;
            if (Tells(curlText, "has expired")) {
                reason = "Срок действия сертификата сервера " + server + " истёк";
            } else if (Tells(curlText, "not yet valid")) {
                reason = "Срок действия сертификата сервера " + server + " ещё не начался";
            } else if (Tells(curlText, "subject name") || Tells(curlText, "does not match")) {
                reason = "Сертификат выдан не для сервера " + server;
            } else {
                reason = "Сертификат сервера " + server + " не заверен известным центром сертификации";
            }
            break;
        default:
            return {FailureKind::Other, {}};
    }
    return {kind, reason + " (" + LoggableText(curlText) + ")"};
}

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

// How a transfer on the multi handle ended, apart from the request's own result.
struct TransferEnd {
    CURLcode result = CURLE_OK;
    CURLMcode multiError = CURLM_OK;  // the multi handle failed; it is not to be used again
    bool aborted = false;             // the program is closing
};

// The multi handle, driven by the thread's event loop: curl names the sockets it waits on
// (OnSocket) and the time-out it needs (OnTimer); socket notifiers and a timer hand each event
// back to curl (SocketAction), and the finished transfer is handed to its waiter. The loop sleeps
// while the network is quiet, and a transfer's progress waits for no poll interval.
struct Transport::Impl {
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketData) noexcept;
    static int OnTimer(CURLM* multi, long timeoutMs, void* user) noexcept;
    void WatchSocket(curl_socket_t socket, int what);
    void SocketAction(curl_socket_t socket, int events);

    struct TransferWait;
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    CURLM* multi = nullptr;
    QTimer curlTimer;
    std::map<curl_socket_t, SocketWatch> sockets;
    // Notifiers of sockets curl is done with; curl may say so from inside a notifier's own signal,
    // so they are deleted at the next event instead.
    std::vector<std::unique_ptr<QSocketNotifier>> retired;
    TransferWait* waiting = nullptr;  // the transfer on the handle, if any
};

// Waits on the loop for one easy handle's transfer, attached to the multi handle for the wait only
// and detached however the wait ends: done, the multi handle failing, the program closing, or the
// waiting frame destroyed.
struct Transport::Impl::TransferWait {
    TransferWait(Impl& multiImpl, CURL* easyHandle, Closing& programClosing)
        : impl(multiImpl), easy(easyHandle), closing(programClosing) {}
    TransferWait(const TransferWait&) = delete;
    TransferWait& operator=(const TransferWait&) = delete;
    ~TransferWait() { Detach(); }

    bool await_ready() {
        end.multiError = curl_multi_add_handle(impl.multi, easy);
        attached = end.multiError == CURLM_OK;
        if (attached && closing.closed()) {
            end.aborted = true;
            Detach();
        }
        return !attached;
    }
    void await_suspend(std::coroutine_handle<> awaiting) {
        waiting = awaiting;
        impl.waiting = this;
        watch.emplace(closing, [this] {
            end.aborted = true;
            Complete();
        });
    }
    TransferEnd await_resume() const { return end; }

    void Complete() {
        if (!ended) {
            ended = true;
            Detach();
            resume.Post(waiting);
        }
    }

    Impl& impl;
    CURL* easy;
    Closing& closing;
    TransferEnd end;

private:
    void Detach() {
        if (impl.waiting == this) {
            impl.waiting = nullptr;
        }
        if (attached) {
            attached = false;
            const CURLMcode removed = curl_multi_remove_handle(impl.multi, easy);
            if (end.multiError == CURLM_OK) {
                end.multiError = removed;
            }
        }
    }

    bool attached = false;
    bool ended = false;
    std::coroutine_handle<> waiting;
    std::optional<CloseWatch> watch;
    LoopResume resume;
};

Transport::Impl::Impl() {
    EnsureCurlInitialised();
    multi = curl_multi_init();
    curlTimer.setSingleShot(true);
    QObject::connect(&curlTimer, &QTimer::timeout, [this] { SocketAction(CURL_SOCKET_TIMEOUT, 0); });
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
}

Transport::Impl::~Impl() {
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }
}

int Transport::Impl::OnSocket(CURL*, curl_socket_t socket, int what, void* user, void*) noexcept {
    try {
        static_cast<Impl*>(user)->WatchSocket(socket, what);
        return 0;
    } catch (...) {
        return -1;  // curl fails the transfer
    }
}

int Transport::Impl::OnTimer(CURLM*, long timeoutMs, void* user) noexcept {
    QTimer& timer = static_cast<Impl*>(user)->curlTimer;
    if (timeoutMs < 0) {
        timer.stop();
    } else {
        timer.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    }
    return 0;
}

void Transport::Impl::WatchSocket(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto found = sockets.find(socket);
        if (found != sockets.end()) {
            for (std::unique_ptr<QSocketNotifier>* notifier : {&found->second.read, &found->second.write}) {
                if (*notifier) {
                    (*notifier)->setEnabled(false);
                    retired.push_back(std::move(*notifier));
                }
            }
            sockets.erase(found);
        }
        return;
    }
    SocketWatch& watch = sockets[socket];
    const auto want = [this, socket](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type,
                                     int events, bool wanted) {
        if (wanted && !notifier) {
            notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
            QObject::connect(notifier.get(), &QSocketNotifier::activated,
                             [this, socket, events] { SocketAction(socket, events); });
        }
        if (notifier) {
            notifier->setEnabled(wanted);
        }
    };
    want(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    want(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
         what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void Transport::Impl::SocketAction(curl_socket_t socket, int events) {
    retired.clear();
    int running = 0;
    const CURLMcode error = curl_multi_socket_action(multi, socket, events, &running);
    if (waiting != nullptr && error != CURLM_OK) {
        waiting->end.multiError = error;
        waiting->Complete();
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (waiting != nullptr && message->msg == CURLMSG_DONE && message->easy_handle == waiting->easy) {
            waiting->end.result = message->data.result;
            waiting->Complete();
        }
    }
}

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

// The request's address, limits and answer callbacks. False when the client cannot be held to
// the web's own schemes, with answer.error set.
bool SetTransfer(EasyRequest& request, const std::string& url, long timeoutMs, HopAnswer& answer) {
    CURL* easy = request.easy;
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
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Transport::kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    // An announced length above the cap is refused before any of the body comes; a body without
    // one is counted as it arrives (OnBody).
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answer.bodyCap));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
    return true;
}

// The environment's value, or null when it is unset or empty.
const char* NonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Which authorities vouch for a server: the system's store libcurl was built with, unless the
// environment names a bundle the way curl's own tool and OpenSSL's read it (CURL_CA_BUNDLE first,
// else SSL_CERT_FILE), so that a company proxy's authority can be trusted without touching the
// system. The certificate and its name are always checked.
void SetCertificateOptions(CURL* easy) {
    const char* bundle = NonEmptyEnvironment("CURL_CA_BUNDLE");
    if (bundle == nullptr) {
        bundle = NonEmptyEnvironment("SSL_CERT_FILE");
    }
    if (bundle != nullptr) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

void SetProxyOptions(CURL* easy, const ProxySettings& proxy) {
    // An empty proxy text also keeps curl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.use ? proxy.host.c_str() : "");
    if (proxy.use) {
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        if (!proxy.user.empty() || !proxy.password.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        }
    }
}

void SetHeaders(EasyRequest& request, const std::vector<std::string>& standingHeaders,
                const std::string& referer, const std::string& cookieHeader) {
    for (const std::string& line : standingHeaders) {
        request.headers = Append(request.headers, line);
    }
    if (!referer.empty()) {
        request.headers = Append(request.headers, "Referer: " + referer);
    }
    if (!cookieHeader.empty()) {
        request.headers = Append(request.headers, "Cookie: " + cookieHeader);
    }
    request.headers = Append(request.headers, "Expect:");  // no "100-continue" round trip before a post body
    curl_easy_setopt(request.easy, CURLOPT_HTTPHEADER, request.headers);
}

void SetMethod(CURL* easy, const std::string* body) {
    if (body != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
}

// Stores the cookies of an answer; they count even on an error answer: the server said them.
void StoreCookies(CookieStore& cookies, const UrlParts& target, const HopAnswer& answer, EventLog& log) {
    int refused = 0;
    for (const std::string& setCookie : answer.setCookies) {
        refused += cookies.Store(target.host, setCookie, std::time(nullptr), ChannelOf(target)) ? 0 : 1;
    }
    if (refused > 0) {
        log.LogLine("Cookie сервера не сохранены (чужой домен, длиннее " +
                    std::to_string(CookieStore::kMaxCookieBytes) + " байт или больше " +
                    std::to_string(CookieStore::kMaxCookiesPerHost) +
                    " на сервер): " + std::to_string(refused));
    }
}

// Reads what a finished transfer brought: false with answer.error set when it failed, else the
// status and a redirect's target.
bool ReadAnswer(const EasyRequest& request, CURLcode result, const UrlParts& target,
                const ProxySettings& proxy, HopAnswer& answer) {
    if (answer.failure) {
        answer.error = FailureText(answer.failure);
        return false;
    }
    if (answer.headersOverCap) {
        answer.error =
            "Заголовки ответа длиннее " + std::to_string(Transport::kHeaderSizeCap) + " байт, приём прерван";
        return false;
    }
    if (answer.overCap || result == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "Страница длиннее " + std::to_string(answer.bodyCap) + " байт, приём прерван";
        return false;
    }
    if (result != CURLE_OK) {
        answer.error =
            request.errorBuffer[0] != '\0' ? std::string(request.errorBuffer) : curl_easy_strerror(result);
        ExchangeFailure connection = DescribeConnectionFailure(
            static_cast<int>(result), answer.error, target.host, target.port,
            proxy.use ? proxy.host + ":" + std::to_string(proxy.port) : std::string());
        if (!connection.line.empty()) {
            answer.error = std::move(connection.line);
            answer.errorFitForLog = true;
            answer.errorKind = connection.kind;
        }
        return false;
    }
    curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    if (curl_easy_getinfo(request.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
        answer.location = location;
    }
    return true;
}

// Where a hop's answer leads: the page, another hop, or the end of the exchange with a log line.
struct NextHop {
    enum class Kind { Page, Follow, Fail } kind = Kind::Page;
    std::string failLine;
    bool keepBody = false;  // a Follow sends the same form body on
};

NextHop DecideNextHop(const HopAnswer& answer, const std::string& currentUrl, bool posting, int redirects) {
    if (answer.status >= 400 || (IsRedirect(answer.status) && answer.location.empty())) {
        return {NextHop::Kind::Fail, LoggableText(answer.statusLine)};
    }
    if (!IsRedirect(answer.status)) {
        return {NextHop::Kind::Page, {}};
    }
    if (redirects >= Transport::kMaxRedirects) {
        return {NextHop::Kind::Fail,
                "Maximum (" + std::to_string(Transport::kMaxRedirects) + ") redirects followed"};
    }
    // As browsers do: a 303, and a 301 or 302 after a post, fetch the new place with a GET.
    const bool keepBody = posting && !(answer.status == 301 || answer.status == 302 || answer.status == 303);
    // A 307 or 308 would send the same form body on, and a login's body holds the account
    // and password: they go to no server but the one they were posted to.
    const UrlParts next = SplitUrl(answer.location);
    if (keepBody && !SameServer(SplitUrl(currentUrl), next)) {
        return {NextHop::Kind::Fail, "Перенаправление формы на другой сервер отклонено: " +
                                         LoggableText(next.scheme.empty() ? answer.location : next.Origin())};
    }
    return {NextHop::Kind::Follow, {}, keepBody};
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

void Transport::Fail(FailureKind kind, std::string line) {
    log.LogLine(line);
    failure = {kind, std::move(line)};
}

std::string PagePath(std::string_view url) {
    const size_t scheme = url.find("://");
    size_t start = scheme == std::string_view::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string_view::npos) {
        return "/";
    }
    const size_t end = url.find_first_of("?#", start);
    return std::string(
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

void Transport::RecordFailure(const std::string& url) {
    util::JournalEvent event;
    event.kind = util::JournalKind::Failure;
    switch (failure.kind) {
        case FailureKind::Unreachable:
            event.subject = "нет связи";
            break;
        case FailureKind::Certificate:
            event.subject = "сертификат";
            break;
        default:
            event.subject = "страница не получена";
    }
    // The path alone: a query may carry what the server put there, and the log line says the rest.
    event.detail = PagePath(url) + ": " + failure.line;
    log.Record(std::move(event));
}

void Transport::CloseConnection() {
    // Requests forbid connection reuse already; a fresh multi handle also drops anything cached.
    if (!busy) {
        impl = std::make_unique<Impl>();
    }
}

Task<bool> Transport::GetPageAsync(std::string url, std::string referer, std::string& page) {
    co_return co_await Exchange(url, referer, nullptr, page);
}

Task<bool> Transport::PostPageAsync(std::string url, std::string referer, std::vector<std::string> fields,
                                    std::string& page) {
    const std::string body = EncodeFormBody(fields);
    co_return co_await Exchange(url, referer, &body, page);
}

Task<bool> Transport::Exchange(const std::string& url, const std::string& referer,
                               const std::string* formBody, std::string& page) {
    page.clear();
    if (busy) {
        // Only a handler run while a transfer waits can get here; the exchange guard should have
        // kept it out. Refuse rather than run two transfers on one client.
        Fail(FailureKind::Other, "Запрос к серверу уже выполняется");
        co_return false;
    }
    busy = true;
    struct ClearBusy {
        bool& flag;
        ~ClearBusy() { flag = false; }
    } clearBusy{busy};

    try {
        const bool came = co_await FollowRedirects(url, referer, formBody, page);
        if (!came) {
            RecordFailure(url);
        }
        co_return came;
    } catch (...) {
        // Memory that ran out outside curl's callbacks (a page's conversion, a header list): the
        // exchange fails like any other, and the client is left as it was.
        page.clear();
        page.shrink_to_fit();
        Fail(FailureKind::Other, FailureText(std::current_exception()));
        RecordFailure(url);
        co_return false;
    }
}

Task<bool> Transport::FollowRedirects(const std::string& url, const std::string& referer,
                                      const std::string* formBody, std::string& page) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    std::string currentUrl = url;
    const std::string* body = formBody;

    for (int redirects = 0;; ++redirects) {
        const long remainingMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        HopAnswer answer;
        const bool answered =
            co_await Request(currentUrl, referer, body, remainingMs > 0 ? remainingMs : 1L, answer);
        if (!answered) {
            Fail(answer.errorKind, answer.errorFitForLog ? answer.error : LoggableText(answer.error));
            co_return false;
        }
        const NextHop next = DecideNextHop(answer, currentUrl, body != nullptr, redirects);
        if (next.kind == NextHop::Kind::Fail) {
            Fail(FailureKind::Other, next.failLine);
            co_return false;
        }
        if (next.kind == NextHop::Kind::Page) {
            MakeValidUtf8(answer.body);
            page = std::move(answer.body);
            failure = {};
            co_return true;
        }
        body = next.keepBody ? body : nullptr;
        currentUrl = answer.location;
    }
}

Task<bool> Transport::Request(const std::string& url, const std::string& referer, const std::string* body,
                              long timeoutMs, HopAnswer& answer) {
    const UrlParts target = SplitUrl(url);
    answer.bodyCap = pageSizeCap;

    EasyRequest request;
    if (request.easy == nullptr || impl->multi == nullptr) {
        answer.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        impl = std::make_unique<Impl>();
        co_return false;
    }
    if (!SetTransfer(request, url, timeoutMs, answer)) {
        co_return false;
    }
    SetCertificateOptions(request.easy);
    SetProxyOptions(request.easy, proxySettings);
    SetHeaders(request, standingHeaders, referer,
               cookies.HeaderFor(target.host, target.path, std::time(nullptr), ChannelOf(target)));
    SetMethod(request.easy, body);

    const TransferEnd end = co_await Impl::TransferWait(*impl, request.easy, pump.closingSignal());
    if (end.multiError != CURLM_OK) {
        // The multi handle is in a state nothing can be trusted of; the next request gets a new one.
        answer.error = curl_multi_strerror(end.multiError);
        impl = std::make_unique<Impl>();
        co_return false;
    }
    if (end.aborted) {
        answer.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        co_return false;
    }
    StoreCookies(cookies, target, answer, log);
    co_return ReadAnswer(request, end.result, target, proxySettings, answer);
}

}  // namespace velmo::session
