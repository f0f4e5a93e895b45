/*
 * Waits on the event loop until a clock deadline or closing, whichever comes first. Pause supplies
 * timer steps to PauseInSteps, which reads the clock again after each one. Inside a step the
 * timeout and the close signal both lead to End(), which posts the resumption.
 */
#include "session/Pause.h"

#include <algorithm>
#include <climits>
#include <coroutine>
#include <optional>

#include <QObject>
#include <QTimer>

#include "session/Closing.h"
#include "session/LoopResume.h"
#include "util/Clock.h"

namespace velmo::session {

using util::Clock;
using util::Task;

namespace {

// A timer's run on the loop, ended early by closing.
class TimerWait {
public:
    // A remainder that slipped below zero between two clock reads becomes 0, and one beyond int is
    // cut: 3000000000 ms waits 2147483647 first, then PauseInSteps takes another step for the
    // rest.
    TimerWait(int64_t ms, Closing& programClosing)
        : intervalMs(static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX))), closing(programClosing) {}
    TimerWait(const TimerWait&) = delete;
    TimerWait& operator=(const TimerWait&) = delete;

    bool await_ready() const noexcept { return closing.closed(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        waiting = awaiting;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { End(); });
        timer.start(intervalMs);
        watch.emplace(closing, [this] { End(); });
    }
    void await_resume() const noexcept {}

private:
    void End() {
        // Timeout and closing can both come before the posted resumption runs, and the handle must
        // be resumed only once.
        if (!ended) {
            ended = true;
            timer.stop();
            resume.Post(waiting);
        }
    }

    int intervalMs;
    Closing& closing;
    std::coroutine_handle<> waiting;
    QTimer timer;
    std::optional<CloseWatch> watch;
    bool ended = false;
    LoopResume resume;
};

Task<void> TimerStep(int64_t ms, Closing& closing) {
    co_await TimerWait(ms, closing);
}

}  // namespace

Task<bool> PauseInSteps(unsigned ms, const Clock& clock, const Closing& closing, PauseStep step) {
    const int64_t deadline = clock.monotonicMs() + static_cast<int64_t>(ms);
    do {
        co_await step(deadline - clock.monotonicMs());
    } while (clock.monotonicMs() < deadline && !closing.closed());
    // Closing wins even when the deadline has passed as well.
    co_return !closing.closed();
}

Task<bool> Pause(unsigned ms, const Clock& clock, Closing& closing) {
    co_return co_await PauseInSteps(
        ms, clock, closing, [&closing](int64_t remainingMs) { return TimerStep(remainingMs, closing); });
}

}  // namespace velmo::session
