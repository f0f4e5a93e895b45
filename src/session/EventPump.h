#pragma once

#include <memory>

// What a long wait or a transfer does between its short sleeps: let the window handle its pending
// events, and learn whether the program is closing so the wait can end early.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessEvents() = 0;
    virtual bool closing() const = 0;
};

class QuitWatcher;

// The pump of the Qt event loop. closing() turns true when the application is asked to quit
// (even while a wait runs inside a handler, before the main loop has returned), when it is being
// torn down, or after SetClosing(), which the window calls when it closes.
class QtEventPump : public EventPump {
public:
    QtEventPump();
    ~QtEventPump() override;
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    void ProcessEvents() override;
    bool closing() const override;
    void SetClosing() { closingRequested = true; }

private:
    bool closingRequested = false;
    std::unique_ptr<QuitWatcher> watcher;
};
