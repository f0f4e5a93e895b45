/*
 * Runs the real pause on the Qt event loop and the system clock: it ends with true once its time
 * has passed, or with false when closing is signalled. The tests turn the loop themselves, because
 * a waiting pause ends only during a loop turn. The last one drives a coroutine by hand to destroy
 * it in mid-wait.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "session/Closing.h"
#include "session/EventPump.h"
#include "session/Pause.h"
#include "util/Clock.h"

using velmo::session::Closing;
using velmo::session::Pause;
using velmo::session::QtEventPump;
using velmo::util::Clock;
using velmo::util::Spawn;
using velmo::util::StoreInto;
using velmo::util::SystemClock;
using velmo::util::Task;

namespace {

// A pause spawned on the loop, with what it ended with.
struct SpawnedPause {
    bool ended = false;
    // Starts as true, so a false seen after closing must have come from the pause.
    bool result = true;

    // The object must outlive the wait: the task writes into result and the callback sets ended
    // through this.
    void Start(unsigned ms, const Clock& clock, Closing& closing) {
        Spawn(StoreInto(Pause(ms, clock, closing), result), [this](std::exception_ptr) { ended = true; });
    }
};

TEST(Pause, EndsWithTrueAfterItsTimeWhileTheLoopRunsItsTimers) {
    SystemClock clock;
    Closing closing;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const int64_t start = clock.monotonicMs();
    SpawnedPause pause;
    pause.Start(200, clock, closing);
    EXPECT_FALSE(pause.ended);
    while (!pause.ended) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_TRUE(pause.result);
    EXPECT_GE(clock.monotonicMs() - start, 200);
    EXPECT_GE(ticks, 5);  // a pause that held the thread would leave the timer no turn
}

TEST(Pause, ClosingEndsItAtTheLoopsNextTurnWithFalse) {
    SystemClock clock;
    Closing closing;
    SpawnedPause pause;
    pause.Start(60000, clock, closing);
    QCoreApplication::processEvents();
    ASSERT_FALSE(pause.ended);

    closing.Close();
    EXPECT_FALSE(pause.ended);  // never inside the closing call
    QCoreApplication::processEvents();
    ASSERT_TRUE(pause.ended);
    EXPECT_FALSE(pause.result);

    SpawnedPause later;
    later.Start(60000, clock, closing);
    EXPECT_TRUE(later.ended);  // nothing to wait for once closed
    EXPECT_FALSE(later.result);
}

TEST(Pause, TheApplicationsQuitRequestEndsIt) {
    SystemClock clock;
    QtEventPump pump;
    SpawnedPause pause;
    // Started from inside exec(), because quit() has no effect before the loop runs.
    QTimer::singleShot(0, [&] {
        pause.Start(60000, clock, pump.closingSignal());
        QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    // Gives the pause one more turn in case exec() returned before it resumed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pump.closing());
    ASSERT_TRUE(pause.ended);
    EXPECT_FALSE(pause.result);
}

TEST(Pause, AWaitingPauseDestroyedWithItsTaskIsNeverResumed) {
    SystemClock clock;
    Closing closing;
    int live = 0;
    bool resumed = false;
    {
        // The references are parameters, not captures: the lambda object dies with this statement
        // while the coroutine frame lives on.
        Task<void> task = [](const Clock& c, Closing& cl, int& count, bool& after) -> Task<void> {
            ++count;
            struct Leave {
                int& n;
                ~Leave() { --n; }
            } leave{count};
            co_await Pause(0, c, cl);
            after = true;
        }(clock, closing, live, resumed);
        // Resumed by hand up to the pause. Task and awaiter both live in this block, so its end
        // destroys the suspended frame.
        auto awaiter = std::move(task).operator co_await();
        awaiter.await_suspend(std::noop_coroutine()).resume();
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
    // The timer and the closing watch went with the frame: neither may reach it now.
    closing.Close();
    // Wakes the loop later than the zero-length pause's own timer would have fired.
    QTimer::singleShot(20, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

}  // namespace
