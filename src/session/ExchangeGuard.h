#pragma once

namespace velmo::session {

// One exchange with the server at a time. Anything that talks to the server or rewrites the
// village records holds the guard for its whole length; a timer tick or a server command that
// finds it held does not start (the tick runs at its next interval). Waits and transfers inside
// the holder process events, and this is what keeps those events from starting a second exchange.
// Lives on the user-interface thread only.
class ExchangeGuard {
public:
    bool tryAcquire() {
        if (busy) {
            return false;
        }
        busy = true;
        return true;
    }
    void release() { busy = false; }
    bool held() const { return busy; }

private:
    bool busy = false;
};

// Holds the guard for a scope when it was free:
//     ExchangeHold hold(guard);
//     if (!hold) return;  // another exchange runs; try at the next tick
class ExchangeHold {
public:
    explicit ExchangeHold(ExchangeGuard& exchangeGuard)
        : guard(exchangeGuard), acquired(guard.tryAcquire()) {}
    ~ExchangeHold() {
        if (acquired) {
            guard.release();
        }
    }
    ExchangeHold(const ExchangeHold&) = delete;
    ExchangeHold& operator=(const ExchangeHold&) = delete;

    bool owns() const { return acquired; }
    explicit operator bool() const { return acquired; }

private:
    ExchangeGuard& guard;
    bool acquired;
};

}  // namespace velmo::session
