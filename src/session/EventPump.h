#pragma once

#include <memory>
#include <optional>

#include "session/Closing.h"
#include "util/Task.h"

// What a long wait or a transfer does between its short sleeps: let the window handle its pending
// events, and learn whether the program is closing so the wait can end early.
//
// The pump also holds the program's closing as a signal (closingSignal()): waits on the event loop
// (Pause, Transport::GetPageAsync) watch it and end at once when it is closed. A pump whose
// closing() is only ever asked passes it on through PollClosing().
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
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

// Runs a task to its end for a caller that is no coroutine yet, pumping events meanwhile: the pump
// is called at least every few tens of milliseconds, and its closing() is passed on to the waits
// through PollClosing() after each call. A task that never waits ends without any pumping.
// Exceptions that leave the task are rethrown here. Transitional: each such nested loop lets any
// click run inside the waiting handler; a caller that is a coroutine awaits the task instead.
//
//     std::string page;
//     const bool ok = RunToEnd(transport.GetPageAsync(url, "", page), pump);
void RunToEnd(Task<void> task, EventPump& pump);
template <typename T>
T RunToEnd(Task<T> task, EventPump& pump) {
    std::optional<T> result;
    RunToEnd(StoreResult(std::move(task), result), pump);
    return std::move(*result);
}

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

    void ProcessEvents() override;
    bool closing() const override;
    void SetClosing() { closingSignal().Close(); }

private:
    std::unique_ptr<QuitWatcher> watcher;
};
