/*
 * Pins the one-at-a-time rule of the exchange guard: a hold that fails to take it must neither own
 * it nor free it.
 */
#include <gtest/gtest.h>

#include "session/ExchangeGuard.h"

using velmo::session::ExchangeGuard;
using velmo::session::ExchangeHold;

namespace {

TEST(ExchangeGuard, KeepsASecondExchangeOutUntilTheFirstEnds) {
    ExchangeGuard guard;
    {
        ExchangeHold first(guard);
        ASSERT_TRUE(first);
        ExchangeHold second(guard);
        EXPECT_FALSE(second);
        EXPECT_FALSE(guard.tryAcquire());
    }
    EXPECT_FALSE(guard.held());
    ExchangeHold third(guard);
    EXPECT_TRUE(third);
}

TEST(ExchangeGuard, AFailedHoldDoesNotReleaseTheHolder) {
    ExchangeGuard guard;
    // Taken by hand, with no hold object to free it, so only the failed hold below could release
    // it.
    ASSERT_TRUE(guard.tryAcquire());
    { ExchangeHold failed(guard); }
    EXPECT_TRUE(guard.held());
}

}  // namespace
