#pragma once

#include <memory>

#include "session/Closing.h"

namespace velmo::session {

// The program's closing as the waits learn of it. closing() says whether the program is closing;
// the signal (closingSignal()) is what the waits on the event loop (Pause,
// Transport::GetPageAsync) watch: they end at once when it is closed. A pump whose closing() turns
// true by itself passes it on through PollClosing().
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual bool closing() const = 0;

    Closing& closingSignal() { return signal; }
    const Closing& closingSignal() const { return signal; }
    // Closes the signal once closing() has turned true; whether the program is closing.
    bool PollClosing() {
        if (!signal.closed() && closing()) {
            signal.Close();
        }
        return signal.closed();
    }

private:
    Closing signal;
};

class QuitWatcher;

// The pump of the Qt event loop. closing() turns true when the application is asked to quit
// (even while a wait runs inside a handler, before the main loop has returned), when it is being
// torn down, or after SetClosing(), which the window calls when it closes. The quit request and
// SetClosing() also close closingSignal() at once.
class QtEventPump : public EventPump {
public:
    QtEventPump();
    ~QtEventPump() override;
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    bool closing() const override;
    void SetClosing() { closingSignal().Close(); }

private:
    std::unique_ptr<QuitWatcher> watcher;
};

}  // namespace velmo::session
