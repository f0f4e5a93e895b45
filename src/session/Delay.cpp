#include "session/Delay.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "session/EventPump.h"
#include "util/Clock.h"

void Delay(unsigned ms, const Clock& clock, EventPump& pump) {
    const int64_t deadline = clock.monotonicMs() + static_cast<int64_t>(ms);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pump.ProcessEvents();
    } while (clock.monotonicMs() < deadline && !pump.closing());
}
