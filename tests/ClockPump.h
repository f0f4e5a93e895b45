#pragma once

#include <functional>

#include <QCoreApplication>

#include "TestPump.h"
#include "util/Clock.h"

// The pump of the program's waits and transfers in tests: each step moves the hand-set clock on
// by 100 ms, so pauses end without the clock being the wall clock's, and handles the window's
// events. `onPump` runs inside the waits, as a user's click or the window's timers would.
class ClockPump : public TestPump {
public:
    explicit ClockPump(velmo::util::ManualClock& manualClock) : clock(manualClock) {}
    void ProcessEvents() override {
        clock.advanceSeconds(0.1);
        QCoreApplication::processEvents();
        if (onPump) {
            const auto hook = onPump;
            hook();
        }
    }
    bool closing() const override { return false; }

    std::function<void()> onPump;

private:
    velmo::util::ManualClock& clock;
};
