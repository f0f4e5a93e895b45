/*
 * Runs the game over HTTP or HTTPS and keeps a record of the requests it receives. The library's
 * server is subclassed so that each accepted socket is served through a ConnectionStream, which
 * collects the bytes the library reads and passes them through ParseRawRequest to
 * GameServer::Record. A thread-local pointer to that stream lets page handlers drop, reset or
 * write raw bytes to their own connection. The game state, the records and the stop signal have
 * separate mutexes. Routes are registered in the constructor, start() binds and launches the
 * listening thread, and stop() wakes waiting code and joins that thread.
 */
#include "sim/Server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>

// The TLS server classes exist only with OpenSSL support, which the packaged library is built with.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <openssl/ssl.h>

#include <httplib.h>

#include "sim/GamePages.h"
#include "sim/Login.h"
#include "sim/TransportPages.h"

namespace sim {

namespace {

// Waiting for a socket takes at most 5000 / 50 = 100 polls, with the stop flag examined before
// each one.
constexpr int kSocketTimeoutMs = 5000;
constexpr int kPollSliceMs = 50;

// Folds ASCII letters only, which suits header names and does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits the bytes a client sent into request line, headers in order, and body.
RecordedRequest ParseRawRequest(std::string_view raw) {
    RecordedRequest request;
    size_t headEnd = raw.find("\r\n\r\n");
    // Without a blank line everything counts as head and the body stays empty.
    size_t bodyStart = headEnd == std::string_view::npos ? raw.size() : headEnd + 4;
    if (headEnd == std::string_view::npos) {
        headEnd = raw.size();
    }
    std::string_view head = raw.substr(0, headEnd);
    request.body = std::string(raw.substr(bodyStart));

    bool first = true;
    // The test of first lets an empty head go through once, giving a request with empty fields.
    while (!head.empty() || first) {
        const size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        if (first) {
            const size_t sp1 = line.find(' ');
            // Passes npos on when there is no first space, so a partial request line fills only
            // the parts it has. In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target has
            // 6 - 3 - 1 = 2 characters.
            const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            request.method = std::string(line.substr(0, sp1));
            if (sp1 != std::string_view::npos) {
                request.target =
                    std::string(line.substr(sp1 + 1, sp2 == std::string_view::npos ? sp2 : sp2 - sp1 - 1));
            }
            if (sp2 != std::string_view::npos) {
                request.version = std::string(line.substr(sp2 + 1));
            }
            first = false;
        } else if (!line.empty()) {
            // Splits at the first colon, so later ones stay in the value. The name is kept exactly
            // as sent, including a blank before the colon; only the value is trimmed.
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                request.headers.push_back({std::string(TrimBlanks(line)), std::string()});
            } else {
                request.headers.push_back(
                    {std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1)))});
            }
        }
        // The head was cut before its final line break, so the last line is the one without a
        // break.
        if (lineEnd == std::string_view::npos) {
            break;
        }
        head.remove_prefix(lineEnd + 2);
    }
    return request;
}

// The stream the HTTP library reads a request from and writes the answer to. It keeps a copy of
// every byte the library consumed, so the request can be recorded as it was sent, and hands that
// copy to the recorder before the first byte of the answer leaves: a client that has its answer
// always finds its request recorded. Over https it reads and writes through the connection's TLS
// session, so what it keeps is the request as the client wrote it, not the ciphertext.
class ConnectionStream : public httplib::Stream {
public:
    // The stream borrows the socket and the TLS session; process_and_close_socket releases both
    // after the stream's last use.
    ConnectionStream(int socketFd, SSL* tlsSession, const std::atomic<bool>& stopFlag,
                     std::function<void(std::string_view)> recorder)
        : fd(socketFd), tls(tlsSession), stopping(stopFlag), record(std::move(recorder)) {}

    bool is_readable() const override { return pos < buffer.size() || TlsHasBytes() || WaitFor(POLLIN); }
    bool is_writable() const override { return !dropped && WaitFor(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        // The socket is read only when the buffer is used up, so one received chunk can serve many
        // small reads.
        if (pos == buffer.size()) {
            if (!TlsHasBytes() && !WaitFor(POLLIN)) {
                return -1;
            }
            char chunk[4096];
            const ssize_t n = Receive(chunk, sizeof chunk);
            // Passes on 0 for the end of the stream and -1 for a failure, leaving the buffer used
            // up so that a further read tries the socket again.
            if (n <= 0) {
                return n;
            }
            buffer.assign(chunk, static_cast<size_t>(n));
            pos = 0;
        }
        const size_t n = std::min(size, buffer.size() - pos);
        std::memcpy(ptr, buffer.data() + pos, n);
        // Only bytes handed to the library are recorded; whatever is still waiting in the buffer
        // is not.
        raw.append(buffer.data() + pos, n);
        pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Stands before Commit, so a write on a dropped connection does not record the request;
        // that is left to process_and_close_socket.
        if (dropped) {
            return -1;
        }
        Commit();
        size_t sent = 0;
        // The socket may take only part of the data, so the rest is offered again after another
        // wait.
        while (sent < size) {
            if (!WaitFor(POLLOUT)) {
                return -1;
            }
            const ssize_t n = Send(ptr + sent, size - sent);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    // When the address cannot be read, ip and port keep the values the caller gave them.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            Describe(addr, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            Describe(addr, ip, port);
        }
    }
    socket_t socket() const override { return fd; }

    // Later writes fail, but the connection still ends with an orderly close. Reset also marks it
    // so that the close becomes an abort.
    void Drop() { dropped = true; }
    void Reset() {
        dropped = true;
        aborted = true;
    }
    bool wasReset() const { return aborted; }

    // Records at most once per connection, and not at all when nothing was read. Bytes read after
    // the first call do not reach the record, so calling it early fixes what is kept.
    void Commit() {
        if (!committed && !raw.empty()) {
            committed = true;
            record(raw);
        }
    }

private:
    // Bytes the TLS session has decrypted already wait in it, not on the socket.
    bool TlsHasBytes() const { return tls != nullptr && SSL_pending(tls) > 0; }

    ssize_t Receive(char* into, size_t size) {
        if (tls != nullptr) {
            // SSL_read takes an int, so the size is capped at INT_MAX. The peer's orderly TLS
            // close is reported as 0, matching recv; other failures become -1.
            const int n = SSL_read(tls, into, static_cast<int>(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : (SSL_get_error(tls, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        ssize_t n;
        do {
            n = recv(fd, into, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    ssize_t Send(const char* from, size_t size) {
        if (tls != nullptr) {
            const int n = SSL_write(tls, from, static_cast<int>(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the whole process by default.
        return send(fd, from, size, MSG_NOSIGNAL);
    }

    // Polls in short slices so that a stopping server is never held up by a silent client.
    bool WaitFor(short events) const {
        for (int waited = 0; waited < kSocketTimeoutMs; waited += kPollSliceMs) {
            if (stopping.load()) {
                return false;
            }
            pollfd p{fd, events, 0};
            const int r = poll(&p, 1, kPollSliceMs);
            // Poll also returns a positive count for a hang-up or an error, which the following
            // receive or send then reports.
            if (r > 0) {
                return true;
            }
            // An interrupted poll uses up a full slice of the count, so the total wait can be
            // shorter than the limit.
            if (r < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

    // For an address family other than IPv4 or IPv6 the ip becomes empty and the port is left
    // alone.
    static void Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        ip = text;
    }

    int fd;
    SSL* tls;  // null for plain http
    // Refers to the GameServer's own flag, so the server must outlive the stream.
    const std::atomic<bool>& stopping;
    std::function<void(std::string_view)> record;
    std::string buffer;
    size_t pos = 0;
    std::string raw;
    bool dropped = false;
    bool aborted = false;
    bool committed = false;
};

// Set only while process_request runs on this thread. Handlers run on that same thread, so the
// free functions below find the right connection without a parameter.
thread_local ConnectionStream* currentConnection = nullptr;

}  // namespace

// The HTTP library's server (Base: httplib::Server) or its TLS server (httplib::SSLServer, which
// loads the certificate and key into its context), each connection served through a recording
// stream. Over https the handshake is made here with the library's context; a client that refuses
// the certificate ends it, and the connection closes with nothing recorded.
template <class Base>
class RecordingHttpServer : public Base {
public:
    // This runs while the GameServer is still being constructed, so the constructor only stores
    // the reference and must not use the object.
    template <class... Args>
    explicit RecordingHttpServer(GameServer& gameServer, Args&&... args)
        : Base(std::forward<Args>(args)...), owner(gameServer) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        SSL* tls = nullptr;
        // The branch is compiled only for the TLS server, since the plain one has no
        // ssl_context().
        if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
            tls = SSL_new(this->ssl_context());
            if (tls == nullptr || SSL_set_fd(tls, sock) != 1 || SSL_accept(tls) != 1) {
                // SSL_free accepts null, so this also covers a failed SSL_new.
                SSL_free(tls);
                shutdown(sock, SHUT_RDWR);
                close(sock);
                return false;
            }
        }
        ConnectionStream stream(sock, tls, owner.stopping,
                                [this](std::string_view raw) { owner.Record(ParseRawRequest(raw)); });
        currentConnection = &stream;
        bool closed = false;
        // Passing true for close_connection limits each connection to one request, which is why
        // the collected bytes can be parsed as a single one.
        const bool ok = this->process_request(stream, /*close_connection=*/true, closed, nullptr);
        // A request that was dropped or never answered is recorded too.
        stream.Commit();
        // The stream dies with this call while the thread may go on to serve others, so the
        // pointer must not be left behind.
        currentConnection = nullptr;
        if (stream.wasReset()) {
            // A zero linger makes close() send a reset instead of the orderly end of a shutdown.
            const linger abort{1, 0};
            setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        } else {
            // A reset skips the TLS closing message, as that would announce an orderly end.
            if (tls != nullptr) {
                SSL_shutdown(tls);
            }
            shutdown(sock, SHUT_RDWR);
        }
        // SSL_set_fd does not give the session ownership of the socket, so the socket needs its
        // own close.
        SSL_free(tls);
        close(sock);
        return ok;
    }

    GameServer& owner;
};

namespace {

// The result is held as the base class, and the library reaches the recording code through the
// virtual process_and_close_socket.
std::unique_ptr<httplib::Server> MakeServer(GameServer& owner, const ServerOptions& options) {
    if (options.tls()) {
        return std::make_unique<RecordingHttpServer<httplib::SSLServer>>(owner, options.tlsCertFile.c_str(),
                                                                         options.tlsKeyFile.c_str());
    }
    return std::make_unique<RecordingHttpServer<httplib::Server>>(owner);
}

}  // namespace

// Does nothing on a thread that is not serving a request.
void DropCurrentConnection() {
    if (currentConnection != nullptr) {
        currentConnection->Drop();
    }
}

// Sends bytes directly, outside the response the library builds, and records the request first
// through write. False when there is no current connection, when it was dropped or when sending
// fails.
bool WriteToCurrentConnection(std::string_view bytes) {
    return currentConnection != nullptr &&
           currentConnection->write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ResetCurrentConnection() {
    if (currentConnection != nullptr) {
        currentConnection->Reset();
    }
}

// Lets a handler make its request visible before answering; the later Commit calls then add no
// second record.
void RecordCurrentRequestNow() {
    if (currentConnection != nullptr) {
        currentConnection->Commit();
    }
}

std::string RecordedRequest::path() const {
    // Without a '?' find gives npos and the whole target is returned; "/build.php?id=3" gives
    // "/build.php".
    return target.substr(0, target.find('?'));
}

// The first match wins when a name is repeated. A missing header and one with an empty value both
// give an empty text; hasHeader tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
    for (const Header& h : headers) {
        if (EqualsIgnoringCase(h.name, name)) {
            return h.value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return headerCount(name) > 0;
}

int RecordedRequest::headerCount(std::string_view name) const {
    int count = 0;
    for (const Header& h : headers) {
        if (EqualsIgnoringCase(h.name, name)) {
            ++count;
        }
    }
    return count;
}

// MakeServer reads the options member, so options must be declared before server in the class,
// because members are initialised in declaration order.
GameServer::GameServer(ServerOptions serverOptions)
    : options(std::move(serverOptions)), server(MakeServer(*this, options)) {
    // Seed 0 asks for a random seed; another value makes the seeding repeatable.
    state.Seed(options.seed != 0 ? options.seed : std::random_device{}());
    RegisterTransportPages(*this);
    RegisterLoginPages(*this);
    RegisterGamePages(*this);
    InstallPageFaults(*this);
}

// Joins the listening thread, since destroying a joinable std::thread terminates the program.
GameServer::~GameServer() {
    stop();
}

httplib::Server& GameServer::http() {
    return *server;
}

bool GameServer::start() {
    // Refuses a second start while the earlier thread has not been joined, and a server that
    // failed to set itself up.
    if (isRunning.load() || listenThread.joinable() || !server->is_valid()) {
        return false;
    }
    // Port 0 lets the system choose. Both ways of failing end in a port that is not positive, so a
    // single test below covers them.
    int port = options.port;
    if (port == 0) {
        port = server->bind_to_any_port(options.host);
    } else if (!server->bind_to_port(options.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        return false;
    }
    boundPort = port;
    // Must be cleared before the thread starts, or connections after an earlier stop() would give
    // up at their first wait.
    stopping.store(false);
    listenThread = std::thread([this] { server->listen_after_bind(); });
    // The socket accepts already (connections wait in the backlog); this only makes running()
    // truthful from the moment start() returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    isRunning.store(server->is_running());
    if (!isRunning.load()) {
        // Joins the thread that was launched, so a failed start leaves none behind.
        stop();
        return false;
    }
    return true;
}

void GameServer::stop() {
    {
        // Setting the flag under the mutex prevents a lost wake-up: WaitUnlessStopping cannot test
        // the flag, miss the notification and then sleep for the full time.
        std::lock_guard<std::mutex> lock(stopMutex);
        stopping.store(true);
    }
    stopSignal.notify_all();
    // The test makes repeated calls harmless, including the one from the destructor. The library
    // must be told to stop before the join, or the join would wait for a listener that goes on
    // running.
    if (listenThread.joinable()) {
        server->stop();
        listenThread.join();
    }
    isRunning.store(false);
}

std::string GameServer::baseUrl() const {
    // Uses the bound port because the configured one may be 0, so the address is meaningful only
    // after a successful start().
    return (options.tls() ? "https://" : "http://") + options.host + ":" + std::to_string(boundPort) + "/";
}

void GameServer::Record(RecordedRequest request) {
    // Connection threads add records at the same time, so the list has a mutex of its own, apart
    // from the one for the game state.
    std::lock_guard<std::mutex> lock(recordMutex);
    records.push_back(std::move(request));
}

std::vector<RecordedRequest> GameServer::requests() const {
    std::lock_guard<std::mutex> lock(recordMutex);
    // Returns a copy, which the caller can read while further requests are being recorded.
    return records;
}

size_t GameServer::requestCount() const {
    std::lock_guard<std::mutex> lock(recordMutex);
    return records.size();
}

void GameServer::clearRequests() {
    std::lock_guard<std::mutex> lock(recordMutex);
    records.clear();
}

void GameServer::EndSession() {
    std::lock_guard<std::mutex> lock(stateMutex);
    state.EndSessions();
}

bool GameServer::WaitUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(stopMutex);
    // The wait yields true when the server is stopping, so the negated result is true only if the
    // full time passed. A call made while already stopping returns false at once.
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

}  // namespace sim
