#pragma once

#include <memory>
#include <string>

namespace sim {

class GameServer;

// A second loopback port through which a long unattended run switches the game server's faults
// while it serves: a script asks for a fault with a plain GET and the server strikes from the next
// request on. Only for the gamesim program; tests set faults on the server object directly.
//
//   /fault?target=/dorf2.php&status=500&times=3   answer 500 to the next three requests for it
//   /fault?target=/dorf1.php&drop=1                close the connection without an answer
//   /fault?target=/dorf1.php&reset=1               abort the connection
//   /fault?target=/build.php&delay=4000            answer after four seconds
//   /fault?target=/dorf1.php&status=307&location=http%3A%2F%2F127.0.0.2%3A8080%2Fdorf1.php
//                                                  redirect there (a 3xx status is needed)
//   /fault?target=/dorf1.php&endless=1             the page streams without end
//                                                  (also after=N: let N requests pass first)
//   /clear                                         no faults any more
//   /strikes                                       how many requests faults have struck so far
//   /end-session                                   every session ends: pages show the login form
//   /login?fail=1, /login?fail=0                   logins are refused (answered as a wrong
//                                                  password is) or accepted again
// Each answers "ok" (/strikes its number), or 400 with the reason.
class ControlServer {
public:
    explicit ControlServer(GameServer& server);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks one); false when the port cannot be bound.
    bool start(int port);
    void stop();
    int port() const { return boundPort; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int boundPort = 0;
};

}  // namespace sim
