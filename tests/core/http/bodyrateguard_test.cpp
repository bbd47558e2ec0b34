/*
 * Checks the guard that decides whether a body arrives too slowly. Callers report bytes with
 * received() and time with waited(), then ask tooSlow(), which gives a verdict only once a full
 * window of waiting has passed.
 */
#include "core/http/bodyrateguard.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Core::Http::BodyRateGuard;

namespace {

TEST(BodyRateGuard, JudgesEachFullWindowOfWaitingOnItsBytes)
{
    struct Step {
        std::chrono::milliseconds waited;
        qint64 bytes;
        bool tooSlow;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // 1,000 bytes/s over 10 s windows: 10,000 bytes per window.
    const Case cases[] = {
        {"a window not yet full is never judged", {{9s, 0, false}}},
        {"a stalled window", {{10s, 0, true}}},
        {"a trickle", {{5s, 1, false}, {5s, 1, true}}},
        {"exactly the minimum", {{10s, 10'000, false}}},
        {"a burst carries its window only", {{1s, 20'000, false}, {9s, 0, false}, {10s, 0, true}}},
        {"steady above the minimum", {{10s, 12'000, false}, {10s, 12'000, false}, {10s, 12'000, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyRateGuard guard(1000, 10s);
        // Bytes are reported before the wait so that they count in the window this wait may
        // complete. In the trickle case 2 bytes stand against 10,000 when the second 5 s fill the
        // window.
        for (const Step& s : c.steps) {
            guard.received(s.bytes);
            guard.waited(s.waited);
            EXPECT_EQ(guard.tooSlow(), s.tooSlow);
        }
    }
}

TEST(BodyRateGuard, WaitsAreCutAtTheNextJudgement)
{
    BodyRateGuard guard(1000, 10s);
    EXPECT_EQ(guard.untilJudged(), 10s);
    guard.waited(4s);
    EXPECT_EQ(guard.untilJudged(), 6s);
    // The total is now 12 s of a 10 s window; the remaining time stops at zero instead of going
    // negative.
    guard.waited(8s);
    EXPECT_EQ(guard.untilJudged(), 0s);
}

TEST(BodyRateGuard, NoMinimumNeverJudges)
{
    BodyRateGuard guard(0, 10s);
    guard.waited(1h);
    EXPECT_FALSE(guard.tooSlow());
}

} // namespace
