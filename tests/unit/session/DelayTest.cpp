#include <chrono>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "session/Delay.h"
#include "session/EventPump.h"
#include "util/Clock.h"

namespace {

// Moves a manual clock by one step of Delay each time events are processed, so the number of
// steps shows where Delay stops.
class SteppingPump : public EventPump {
public:
    explicit SteppingPump(ManualClock& c) : clock(c) {}
    void ProcessEvents() override {
        ++calls;
        clock.advanceSeconds(0.1);
        if (closeAfter > 0 && calls >= closeAfter) {
            closed = true;
        }
    }
    bool closing() const override { return closed; }

    ManualClock& clock;
    int calls = 0;
    int closeAfter = 0;
    bool closed = false;
};

struct StepCase {
    unsigned ms;
    int steps;
};

TEST(Delay, EndsAtTheFirstStepAtOrAfterTheDeadline) {
    const StepCase cases[] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {300, 3}, {301, 4}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.ms);
        ManualClock clock(45000.0);
        SteppingPump pump(clock);
        Delay(c.ms, clock, pump);
        EXPECT_EQ(pump.calls, c.steps);
    }
}

TEST(Delay, StopsAtTheStepThatFindsTheProgramClosing) {
    ManualClock clock(45000.0);
    SteppingPump pump(clock);
    pump.closeAfter = 2;
    Delay(1000000, clock, pump);
    EXPECT_EQ(pump.calls, 2);
}

double ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

TEST(Delay, WaitsInHundredMillisecondStepsOnTheRealClock) {
    SystemClock clock;
    QtEventPump pump;
    auto start = std::chrono::steady_clock::now();
    Delay(0, clock, pump);
    const double zero = ElapsedMs(start);
    EXPECT_GE(zero, 100.0);
    EXPECT_LT(zero, 300.0);  // loose: the machine may be busy; the step count is tested above

    start = std::chrono::steady_clock::now();
    Delay(300, clock, pump);
    const double three = ElapsedMs(start);
    EXPECT_GE(three, 300.0);
    EXPECT_LT(three, 600.0);
}

TEST(Delay, HandlesTimerEventsDuringTheWait) {
    SystemClock clock;
    QtEventPump pump;
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    Delay(200, clock, pump);
    EXPECT_TRUE(fired);
}

TEST(Delay, ReturnsSoonOnceTheWindowCloses) {
    SystemClock clock;
    QtEventPump pump;
    QTimer::singleShot(150, [&] { pump.SetClosing(); });
    const auto start = std::chrono::steady_clock::now();
    Delay(60000, clock, pump);
    EXPECT_LT(ElapsedMs(start), 1000.0);
}

TEST(Delay, ReturnsSoonOnceTheApplicationIsAskedToQuit) {
    SystemClock clock;
    QtEventPump pump;
    double elapsed = -1;
    // The quit request comes from a handler that runs inside the wait, as a click on the window's
    // close box would; the wait must end without waiting for the main loop to return.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(150, [] { QCoreApplication::quit(); });
        const auto start = std::chrono::steady_clock::now();
        Delay(60000, clock, pump);
        elapsed = ElapsedMs(start);
    });
    QCoreApplication::exec();
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 1000.0);
}

}  // namespace
