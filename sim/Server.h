#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/Account.h"
#include "sim/Faults.h"
#include "sim/Game.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

struct Header {
    std::string name;
    std::string value;
};

// One request exactly as it came over the socket: headers in the order the client sent them,
// the body as raw bytes.
struct RecordedRequest {
    std::string method;
    std::string target;   // path and query, as on the request line
    std::string version;  // "HTTP/1.0", "HTTP/1.1"
    std::vector<Header> headers;
    std::string body;

    // The path part of target (before '?').
    std::string path() const;
    // The first value of a header, names compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // How many times a header occurs.
    int headerCount(std::string_view name) const;
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;       // 0 picks a free port
    uint64_t seed = 0;  // 0 seeds the form-name generator from the system
    // PEM files of the server's certificate (its chain may follow it) and private key: with both
    // set the server speaks https only.
    std::string tlsCertFile;
    std::string tlsKeyFile;

    bool tls() const { return !tlsCertFile.empty() && !tlsKeyFile.empty(); }
};

template <class Base>
class RecordingHttpServer;

// The local stand-in for the game server: a real HTTP server on loopback, run in its own threads,
// that records every request it receives and can be told to misbehave. With a certificate in its
// options it speaks https; a client that refuses the certificate ends the handshake, and nothing
// is recorded, since no request came.
//
// Each connection carries exactly one request and is then closed, which is what the program does
// from its side too; it lets the server see the raw request before the HTTP library parses it.
//
// State shared with the handlers (the account) is guarded by one mutex: handlers hold
// lockState() while they touch it; tests may configure it before start() without the lock.
class GameServer {
public:
    explicit GameServer(ServerOptions options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts serving; returns once the server accepts connections.
    // False when the address cannot be bound, the certificate or key cannot be read, or the server
    // runs already.
    bool start();
    // Stops serving and waits for the server threads; slow answers in progress are cut short.
    void stop();
    bool running() const { return isRunning.load(); }
    int port() const { return boundPort; }
    // "http://127.0.0.1:<port>/", or "https://…" with a certificate.
    std::string baseUrl() const;

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    void clearRequests();

    // Delay of the deliberately slow page, in milliseconds.
    void setSlowDelayMs(int ms) { slowDelayMs.store(ms); }
    int slowDelay() const { return slowDelayMs.load(); }

    // Game state. Hold lockState() while reading or changing it once the server runs.
    Account& account() { return state; }
    std::unique_lock<std::mutex> lockState() { return std::unique_lock<std::mutex>(stateMutex); }

    // Ends every session: the next game page shows the login form.
    void EndSession();

    // The game world of the account. Hold lockState() while reading or changing it once the
    // server runs; before start() no lock is needed.
    Game& game() { return world; }

    // Misbehaviour on demand. `target` is a path ("/dorf2.php") or a path with its query
    // ("/build.php?id=40"); the first `after` requests for it pass, then `times` of them (-1: all
    // from then on) are hit. May be called while the server runs.
    void FailPage(const std::string& target, int status, int after = 0, int times = -1) {
        pageFaults.Set(target, PageFault{status, false, 0, after, times});
    }
    void DropConnection(const std::string& target, int after = 0, int times = -1) {
        pageFaults.Set(target, PageFault{0, true, 0, after, times});
    }
    void SetSlowAnswer(const std::string& target, int delayMs) {
        pageFaults.Set(target, PageFault{0, false, delayMs, 0, -1});
    }
    // Answers with `status` (a 3xx) and a Location of `location`, which may name another server.
    void RedirectElsewhere(const std::string& target, int status, const std::string& location, int after = 0,
                           int times = -1) {
        PageFault fault(status, false, 0, after, times);
        fault.location = location;
        pageFaults.Set(target, fault);
    }
    // The page's body never ends: it streams until the client hangs up or the server stops.
    void StreamEndlessly(const std::string& target, int after = 0, int times = -1) {
        PageFault fault(0, false, 0, after, times);
        fault.endless = true;
        pageFaults.Set(target, fault);
    }
    // The next `times` village switches (a "newdid" parameter) are answered as usual but change
    // nothing: the page shows the village shown before. -1: every switch from now on.
    void IgnoreVillageSwitches(int times) { ignoredSwitches = times; }
    // Whether the switch of the request being served is to be ignored; counts it.
    bool TakeIgnoredSwitch() {
        int left = ignoredSwitches.load();
        while (left != 0) {
            if (left < 0 || ignoredSwitches.compare_exchange_weak(left, left - 1)) {
                return true;
            }
        }
        return false;
    }
    void ClearFaults() {
        pageFaults.Clear();
        ignoredSwitches = 0;
    }
    PageFaults& faults() { return pageFaults; }

    // Waits up to `ms` or until the server stops; false when it stopped. For slow answers.
    bool WaitUnlessStopping(int ms);

    // The HTTP library's server, for route registration by the page modules.
    httplib::Server& http();

private:
    template <class Base>
    friend class RecordingHttpServer;
    void Record(RecordedRequest request);

    ServerOptions options;
    std::unique_ptr<httplib::Server> server;
    std::thread listenThread;
    std::atomic<bool> isRunning{false};
    std::atomic<bool> stopping{false};
    int boundPort = 0;

    mutable std::mutex recordMutex;
    std::vector<RecordedRequest> records;

    std::mutex stopMutex;
    std::condition_variable stopSignal;

    std::atomic<int> slowDelayMs{500};
    std::atomic<int> ignoredSwitches{0};

    std::mutex stateMutex;
    Account state;
    Game world;

    PageFaults pageFaults;
};

// Called from a handler: the connection of the request being served is closed without any answer.
void DropCurrentConnection();
// Called from a handler: the connection is aborted without any answer, so the client reads a reset
// rather than an orderly close.
void ResetCurrentConnection();

// Called from a handler: writes bytes straight to the connection of the request being served, for
// answers no HTTP library would produce. False once the client has gone or the server stops. The
// handler then drops the connection, so nothing else is written after them.
bool WriteToCurrentConnection(std::string_view bytes);

// Called from a handler that will take long: records the request now rather than when the answer
// starts, so a test can see that the request has arrived.
void RecordCurrentRequestNow();

}  // namespace sim
