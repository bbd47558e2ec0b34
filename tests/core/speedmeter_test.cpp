#include "core/speedmeter.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Core::SpeedMeter;

namespace {
struct FakeClock {
    std::chrono::milliseconds now{1'000'000};
    SpeedMeter::Clock fn()
    {
        return [this] { return now; };
    }
};
} // namespace

TEST(SpeedMeter, NeedsHalfASecondOfHistory)
{
    FakeClock clock;
    SpeedMeter meter(clock.fn());
    EXPECT_EQ(meter.add(1000), 0.0);
    clock.now += 400ms;
    EXPECT_EQ(meter.add(1000), 0.0);
    clock.now += 99ms;
    EXPECT_EQ(meter.add(1000), 0.0); // 499 ms
    clock.now += 1ms;
    EXPECT_DOUBLE_EQ(meter.add(1000), 4000.0 * 1000 / 500); // every sample counts, the oldest too
}

TEST(SpeedMeter, DropsSamplesOlderThanFiveSeconds)
{
    FakeClock clock;
    SpeedMeter meter(clock.fn());
    meter.add(10'000);
    clock.now += 1000ms;
    meter.add(1000);
    clock.now += 4000ms; // first sample exactly 5000 ms old: kept
    EXPECT_DOUBLE_EQ(meter.add(1000), 12'000.0 * 1000 / 5000);
    clock.now += 1ms; // now 5001 ms old: dropped; oldest is the 1000 ms one
    EXPECT_DOUBLE_EQ(meter.add(0), 2000.0 * 1000 / 4001);
}

TEST(SpeedMeter, AfterAPauseStartsAgainFromZero)
{
    FakeClock clock;
    SpeedMeter meter(clock.fn());
    for (int i = 0; i < 10; ++i) {
        meter.add(1000);
        clock.now += 100ms;
    }
    clock.now += 5001ms;
    EXPECT_EQ(meter.add(1000), 0.0); // only the new sample is left, span 0
    clock.now += 500ms;
    EXPECT_DOUBLE_EQ(meter.add(1000), 2000.0 * 1000 / 500);
}

TEST(SpeedMeter, DefaultClockMeasuresRealTime)
{
    SpeedMeter meter;
    EXPECT_EQ(meter.add(100), 0.0); // nothing to compare against yet
}
