/*
 * Drives Task coroutines by hand, with no timer or event loop, to check lazy start, order of
 * resumption, passing of values and exceptions, and destruction of frames. A coroutine that awaits
 * a Gate leaves its handle there, and Open resumes it on the test's own stack, so whatever follows
 * the wait has run by the time Open returns. Spawn starts a task and reports its end through a
 * callback, with a null exception_ptr on success. Gates, traces and results are passed by
 * reference and must outlive the frames that use them.
 */
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/Task.h"

using velmo::util::Spawn;
using velmo::util::StoreInto;
using velmo::util::Task;

namespace {

// A wait that ends when the test says so, as a timer or a transfer would end it.
struct Gate {
    // Holds one handle, so a second coroutine awaiting the same gate would overwrite the first.
    std::coroutine_handle<> waiting;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
    void await_resume() const noexcept {}
    // The handle is cleared before the resumption, so a coroutine that awaits this gate again
    // while running can store a new handle without losing it. Something must be waiting: resuming
    // an empty handle is undefined.
    void Open() { std::exchange(waiting, {}).resume(); }
};

// Counts its live copies, to see a frame's locals destroyed.
struct Tracked {
    explicit Tracked(int& count) : live(count) { ++live; }
    ~Tracked() { --live; }
    // Copying is forbidden so that each constructor call matches exactly one destructor call and
    // the count stays exact.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    int& live;
};

Task<int> Number(int n) {
    co_return n;
}

// The 20 is fetched before the gate and has to survive the suspension in the frame; with the 22
// fetched afterwards it makes the 42 the test expects.
Task<int> SumAfterGate(Gate& gate, std::vector<std::string>& trace) {
    trace.push_back("sum starts");
    const int a = co_await Number(20);
    co_await gate;
    trace.push_back("sum resumed");
    co_return a + co_await Number(22);
}

Task<void> Outer(Gate& gate, std::vector<std::string>& trace, int& result) {
    trace.push_back("outer starts");
    result = co_await SumAfterGate(gate, trace);
    trace.push_back("outer ends");
}

// With a null gate it throws on its first run, otherwise after a suspension. The body is a
// coroutine either way, so the exception travels through the task and does not escape from the
// call itself.
Task<int> Throws(Gate* gate) {
    if (gate != nullptr) {
        co_await *gate;
    }
    throw std::runtime_error("no page");
}

// Needs a non-null pointer. An exception not derived from std::exception passes through to the
// caller.
std::string Caught(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(Task, StartsOnlyWhenAwaitedAndChainsValuesThroughAWait) {
    Gate gate;
    std::vector<std::string> trace;
    int result = 0;
    Task<void> task = Outer(gate, trace, result);
    EXPECT_TRUE(trace.empty());  // lazily started

    bool ended = false;
    Spawn(std::move(task), [&](std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        ended = true;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"outer starts", "sum starts"}));
    EXPECT_FALSE(ended);

    // This one call runs the rest of SumAfterGate, then Outer, then the callback.
    gate.Open();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(trace, (std::vector<std::string>{"outer starts", "sum starts", "sum resumed", "outer ends"}));
}

TEST(Task, ATaskThatNeverWaitsEndsInsideSpawn) {
    int result = 0;
    bool ended = false;
    Spawn(StoreInto(Number(7), result), [&](std::exception_ptr failure) { ended = !failure; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, 7);
}

TEST(Task, ManySynchronousCompletionsInARowKeepTheirOrder) {
    int sum = 0;
    Spawn(
        [](int& into) -> Task<void> {
            for (int i = 1; i <= 1000; ++i) {
                into += co_await Number(i);
            }
        }(sum),
        nullptr);
    // 1000 * 1001 / 2 = 500500.
    EXPECT_EQ(sum, 500500);
}

TEST(Task, MoveOnlyValuesAreHandedOver) {
    std::unique_ptr<int> got;
    Spawn(
        [](std::unique_ptr<int>& into) -> Task<void> {
            into = co_await []() -> Task<std::unique_ptr<int>> { co_return std::make_unique<int>(5); }();
        }(got),
        nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, 5);
}

TEST(Task, AnExceptionReachesTheAwaiterWhetherThrownAtOnceOrAfterAWait) {
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits);
        Gate gate;
        std::string caughtByAwaiter;
        // Starts non-null, so the null check at the end also proves that the callback ran.
        std::exception_ptr reported = std::make_exception_ptr(0);
        // The lambda takes its data as parameters, not captures: parameters are kept in the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement, before the gate opens.
        Spawn(
            [](Gate* g, std::string& caught) -> Task<void> {
                try {
                    co_await Throws(g);
                } catch (const std::runtime_error& e) {
                    caught = e.what();
                }
            }(waits ? &gate : nullptr, caughtByAwaiter),
            [&](std::exception_ptr failure) { reported = failure; });
        if (waits) {
            EXPECT_TRUE(caughtByAwaiter.empty());
            gate.Open();
        }
        EXPECT_EQ(caughtByAwaiter, "no page");
        EXPECT_FALSE(reported);  // the awaiter handled it
    }
}

TEST(Task, AnUncaughtExceptionIsReportedToSpawnsCaller) {
    Gate gate;
    std::exception_ptr reported;
    int calls = 0;
    Spawn([](Gate& g) -> Task<void> { co_await Throws(&g); }(gate),
          [&](std::exception_ptr failure) {
              reported = failure;
              ++calls;
          });
    EXPECT_EQ(calls, 0);
    gate.Open();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(reported);
    EXPECT_EQ(Caught(reported), "no page");
}

TEST(Task, DestroyingATaskDestroysItsFramesWhetherUnstartedOrWaiting) {
    int live = 0;
    const auto holder = [](int& count, Gate* gate) -> Task<int> {
        Tracked tracked(count);
        if (gate != nullptr) {
            co_await *gate;
        }
        co_return 1;
    };
    {
        Task<int> unstarted = holder(live, nullptr);
        // The body has not begun, so no Tracked exists yet; the frame is destroyed without ever
        // having run.
        EXPECT_EQ(live, 0);
    }
    EXPECT_EQ(live, 0);

    Gate gate;
    {
        // An outer task waiting in an inner one that waits at the gate: both frames go with the outer.
        Task<void> outer = [](int& count, Gate& g, decltype(holder)& inner) -> Task<void> {
            Tracked tracked(count);
            co_await inner(count, &g);
        }(live, gate, holder);
        auto awaiter = std::move(outer).operator co_await();
        // Does by hand what a co_await would do: await_suspend returns the handle to run next, and
        // the no-op coroutine stands in for the awaiter.
        awaiter.await_suspend(std::noop_coroutine()).resume();
        // One Tracked in the outer frame and one in the inner.
        EXPECT_EQ(live, 2);
        EXPECT_TRUE(gate.waiting);
    }
    // The gate still holds the handle of a destroyed frame, so it must not be opened from here on.
    EXPECT_EQ(live, 0);
}

TEST(Task, AFinishedTaskIsAwaitedWithoutSuspending) {
    Task<int> task = Number(3);
    auto awaiter = task.operator co_await();
    EXPECT_FALSE(awaiter.await_ready());
    awaiter.await_suspend(std::noop_coroutine()).resume();
    // The result is already there, so a co_await at this point would go straight to await_resume.
    EXPECT_TRUE(awaiter.await_ready());
    EXPECT_EQ(awaiter.await_resume(), 3);
}

}  // namespace
