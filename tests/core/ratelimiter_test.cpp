/*
 * Checks RateLimiter with a hand-moved clock: each source may pass a set number of times per
 * window, refusals are counted per source, and the table of sources has a fixed limit.
 */
#include "core/ratelimiter.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Core::RateLimiter;

namespace {
struct FakeClock {
    std::chrono::milliseconds now{5'000};
    RateLimiter::Clock fn()
    {
        // The lambda keeps a pointer to this object, so the clock is declared before the limiter
        // and outlives it.
        return [this] { return now; };
    }
};
} // namespace

TEST(RateLimiter, AllowsABurstPerSourceAndCountsWhatItRefuses)
{
    FakeClock clock;
    RateLimiter limiter(3, 1000ms, clock.fn());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.allow(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(limiter.allow(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(limiter.allow(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(limiter.allow(QStringLiteral("10.0.0.2"))); // another source has its own budget

    // Taking the count also clears it: two refusals give 2, then 0.
    EXPECT_EQ(limiter.takeSuppressed(QStringLiteral("10.0.0.1")), 2);
    EXPECT_EQ(limiter.takeSuppressed(QStringLiteral("10.0.0.1")), 0);

    clock.now += 1000ms;
    EXPECT_TRUE(limiter.allow(QStringLiteral("10.0.0.1"))); // a new window
}

TEST(RateLimiter, KeepsItsTableBoundedUnderAFloodOfSources)
{
    FakeClock clock;
    RateLimiter limiter(1, 1000ms, clock.fn());
    for (int i = 0; i < RateLimiter::MAX_KEYS; ++i)
        ASSERT_TRUE(limiter.allow(QString::number(i)));
    // Refused because the table is full, although this source has not used its own budget.
    EXPECT_FALSE(limiter.allow(QStringLiteral("one too many")));
    clock.now += 1000ms; // the old sources are stale now and make room
    EXPECT_TRUE(limiter.allow(QStringLiteral("one too many")));
}
