/*
 * Runs a small HTTP server on the loopback address whose GET commands change how a GameServer
 * behaves while it serves. The constructor registers the commands, start binds the port and runs
 * the listening loop on a thread of its own, and stop ends that loop and joins the thread. The
 * handlers run beside the game's own requests, which is why the login command takes the state
 * lock.
 */
#include "sim/Control.h"

#include <charconv>
#include <chrono>
#include <thread>

#include <httplib.h>

#include "sim/Server.h"

namespace sim {

namespace {

// A whole number of at most six digits from the query, or `fallback` when it is absent.
bool NumberParam(const httplib::Request& req, const char* name, int fallback, int& value) {
    if (!req.has_param(name)) {
        value = fallback;
        return true;
    }
    const std::string text = req.get_param_value(name);
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the test against the end refuses
    // "12x". -1 passes because for `times` it means no limit; other negative numbers do not.
    return error == std::errc() && at == end && text.size() <= 6 && (value >= 0 || value == -1);
}

void Answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct ControlServer::Impl {
    explicit Impl(GameServer& gameServer) : game(gameServer) {}

    GameServer& game;
    httplib::Server http;
    std::thread thread;
};

ControlServer::ControlServer(GameServer& server) : impl(std::make_unique<Impl>(server)) {
    // The handlers hold a reference to Impl, which keeps its heap address for as long as the
    // ControlServer lives.
    Impl& s = *impl;
    // One command per connection: a client that does not close its end never holds the port.
    s.http.set_keep_alive_max_count(1);
    s.http.Get("/fault", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string target = req.get_param_value("target");
        if (target.empty() || target.front() != '/') {
            Answer(res, 400, "target must be a path");
            return;
        }
        PageFault fault;
        int drop = 0;
        int reset = 0;
        int endless = 0;
        if (!NumberParam(req, "status", 0, fault.status) || !NumberParam(req, "delay", 0, fault.delayMs) ||
            !NumberParam(req, "after", 0, fault.after) || !NumberParam(req, "times", -1, fault.times) ||
            !NumberParam(req, "drop", 0, drop) || !NumberParam(req, "reset", 0, reset) ||
            !NumberParam(req, "endless", 0, endless)) {
            Answer(res, 400, "numbers must be whole and not negative");
            return;
        }
        fault.location = req.get_param_value("location");
        // A missing status reads as 0, so a location without one is refused too.
        if (!fault.location.empty() && (fault.status < 300 || fault.status > 399)) {
            Answer(res, 400, "a location needs a 3xx status");
            return;
        }
        fault.endless = endless != 0;
        fault.drop = drop != 0;
        fault.reset = reset != 0;
        // Replaces an earlier fault for the same target and restarts its count. With after=2 and
        // times=3, requests 1 and 2 pass, 3 to 5 are struck and later ones pass again.
        s.game.faults().Set(target, fault);
        Answer(res, 200, "ok");
    });
    s.http.Get("/clear", [&s](const httplib::Request&, httplib::Response& res) {
        s.game.ClearFaults();
        Answer(res, 200, "ok");
    });
    s.http.Get("/strikes", [&s](const httplib::Request&, httplib::Response& res) {
        Answer(res, 200, std::to_string(s.game.faults().strikes()));
    });
    s.http.Get("/end-session", [&s](const httplib::Request&, httplib::Response& res) {
        s.game.EndSession();
        Answer(res, 200, "ok");
    });
    s.http.Get("/login", [&s](const httplib::Request& req, httplib::Response& res) {
        auto lock = s.game.lockState();
        s.game.account().refuseLogins = req.get_param_value("fail") == "1";
        Answer(res, 200, "ok");
    });
}

ControlServer::~ControlServer() {
    stop();
}

bool ControlServer::start(int port) {
    if (impl->thread.joinable()) {
        return false;
    }
    // bind_to_any_port binds at once and returns the port, while a given port is bound in the next
    // condition.
    boundPort = port == 0 ? impl->http.bind_to_any_port("127.0.0.1") : port;
    if (boundPort <= 0 || (port != 0 && !impl->http.bind_to_port("127.0.0.1", port))) {
        return false;
    }
    impl->thread = std::thread([this] { impl->http.listen_after_bind(); });
    // A stop before the listening loop runs would not be seen by it; wait until it does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!impl->http.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return impl->http.is_running();
}

void ControlServer::stop() {
    // After the join the thread is no longer joinable, so a second stop, such as the destructor's,
    // does nothing. Destroying a thread that is still joinable would end the program.
    if (impl->thread.joinable()) {
        impl->http.stop();
        impl->thread.join();
    }
}

}  // namespace sim
