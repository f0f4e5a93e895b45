#include "session/Delay.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "session/EventPump.h"
#include "session/Pause.h"

namespace {

// Delay's step: the window gets its events only between sleeps, as it always has.
Task<void> SleepAndPump(EventPump& pump) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pump.ProcessEvents();
    pump.PollClosing();
    co_return;
}

}  // namespace

void Delay(unsigned ms, const Clock& clock, EventPump& pump) {
    RunToEnd(PauseInSteps(ms, clock, pump.closingSignal(), [&pump](int64_t) { return SleepAndPump(pump); }),
             pump);
}
