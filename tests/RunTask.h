#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "TestPump.h"
#include "session/EventPump.h"

// Runs the loop until `done` holds, as the window's loop would: the pump is called every turn (a
// ClockPump moves the hand-set clock and runs its onPump hooks there) and the loop waits for its
// next event at most a short slice meanwhile. False when `done` still fails after `limit` on the
// wall clock, so a command that never ends fails its test instead of hanging it.
//
//     QTest::mouseClick(button, Qt::LeftButton);  // the command returns at its first wait
//     ASSERT_TRUE(RunUntil([&] { return !guard.held(); }, pump));
inline bool RunUntil(const std::function<bool()>& done, velmo::session::EventPump& pump,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer slice;
    slice.start(20);
    while (!done()) {
        if (elapsed.elapsed() > limit.count()) {
            return false;
        }
        TurnLoop(pump, done);
    }
    return true;
}
