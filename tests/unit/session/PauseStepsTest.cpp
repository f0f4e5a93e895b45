#include <gtest/gtest.h>

#include "session/Closing.h"
#include "session/Pause.h"
#include "util/Clock.h"
#include "util/Task.h"

using velmo::session::Closing;
using velmo::session::PauseInSteps;
using velmo::util::ManualClock;
using velmo::util::Spawn;
using velmo::util::StoreResult;
using velmo::util::Task;

namespace {

// A pause whose steps end at once and move a hand-set clock by 100 ms each, so the number of
// steps shows where the pause stops; it can close the program after a number of steps.
struct SteppedPause {
    ManualClock clock{45000.0};
    Closing closing;
    int steps = 0;
    int closeAfter = 0;

    bool Run(unsigned ms) {
        std::optional<bool> ended;
        Spawn(StoreResult(PauseInSteps(ms, clock, closing, [this](int64_t) { return Step(this); }), ended),
              [](std::exception_ptr) {});
        EXPECT_TRUE(ended.has_value()) << "the steps end at once, so the pause must too";
        return ended.value_or(false);
    }

    static Task<void> Step(SteppedPause* pause) {
        ++pause->steps;
        pause->clock.advanceSeconds(0.1);
        if (pause->closeAfter > 0 && pause->steps >= pause->closeAfter) {
            pause->closing.Close();
        }
        co_return;
    }
};

struct StepCase {
    unsigned ms;
    int steps;
};

TEST(PauseInSteps, EndsAtTheFirstStepAtOrAfterTheDeadline) {
    const StepCase cases[] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {300, 3}, {301, 4}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.ms);
        SteppedPause pause;
        EXPECT_TRUE(pause.Run(c.ms));
        EXPECT_EQ(pause.steps, c.steps);
    }
}

TEST(PauseInSteps, StopsAtTheStepThatFindsTheProgramClosing) {
    SteppedPause pause;
    pause.closeAfter = 2;
    EXPECT_FALSE(pause.Run(1000000));
    EXPECT_EQ(pause.steps, 2);
}

}  // namespace
