/*
 * Checks that Closing.Close() runs the callbacks of the CloseWatch objects registered with it, in
 * order and a single time. A watch that is destroyed drops out, and either side may go first.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "session/Closing.h"

using velmo::session::CloseWatch;
using velmo::session::Closing;

namespace {

TEST(Closing, CallsEachLiveWatchOnceInTheOrderOfRegistration) {
    Closing closing;
    std::string calls;
    CloseWatch a(closing, [&] { calls += "a"; });
    auto gone = std::make_unique<CloseWatch>(closing, [&] { calls += "gone"; });
    CloseWatch b(closing, [&] { calls += "b"; });
    gone.reset();
    EXPECT_FALSE(closing.closed());

    closing.Close();
    closing.Close();
    EXPECT_TRUE(closing.closed());
    EXPECT_EQ(calls, "ab");
}

// Close() must cope with its list of watches changing while it walks through it.
TEST(Closing, AWatchEndedByAnEarlierOneIsNotCalled) {
    Closing closing;
    std::string calls;
    std::unique_ptr<CloseWatch> second;
    CloseWatch first(closing, [&] {
        calls += "first";
        second.reset();
    });
    second = std::make_unique<CloseWatch>(closing, [&] { calls += "second"; });
    closing.Close();
    EXPECT_EQ(calls, "first");
}

// Destroying a Closing is not closing it, and the watch's destructor later runs without one.
TEST(Closing, AWatchMayOutliveItsClosing) {
    auto closing = std::make_unique<Closing>();
    bool called = false;
    CloseWatch watch(*closing, [&] { called = true; });
    closing.reset();
    EXPECT_FALSE(called);
}

}  // namespace
