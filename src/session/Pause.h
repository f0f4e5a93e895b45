#pragma once

#include <cstdint>
#include <functional>

#include "util/Task.h"

namespace velmo::util {
class Clock;
}  // namespace velmo::util

namespace velmo::session {

class Closing;

// Waits at least `ms` milliseconds on the thread's event loop, which goes on handling its events
// meanwhile: true when the time is up, false when `closing` is closed before (the waiter resumes at
// the loop's next turn after Close()). The deadline is taken on the clock's monotonic milliseconds;
// the wait itself is a timer on the real clock, so with a hand-set clock that nothing moves the
// pause never ends (a test moves its clock, or uses the system clock). Needs the application object.
//
//     const bool waited = co_await Pause(300, clock, pump.closingSignal());
//     if (!waited) {
//         co_return;  // the program is closing
//     }
util::Task<bool> Pause(unsigned ms, const util::Clock& clock, Closing& closing);

// One step of a pause: waits for up to `remainingMs` (or its own fixed step) and returns.
using PauseStep = std::function<util::Task<void>(int64_t remainingMs)>;

// The pause without its wait, which Pause fills with a timer and a test with a step that moves a
// hand-set clock: takes a step, and another while the clock is short of the deadline and
// `closing` is not closed; true unless closed. One step at least, even for 0 ms.
util::Task<bool> PauseInSteps(unsigned ms, const util::Clock& clock, const Closing& closing, PauseStep step);

}  // namespace velmo::session
