/*
 * Checks how combinedSchedule merges several schedules into one: disabled ones are left out, and
 * the fallback is used when the list is empty.
 */
#include "core/schedule/combinedschedule.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Schedule;

TEST(CombinedSchedule, JoinsOnlyTheEnabledSchedules)
{
    const ScheduleConfig base;
    ScheduleConfig a = base.copyWith({.frequency = u"weekly"_s, .hour = 3, .alertAfterDays = 3, .waKeepDays = 7});
    ScheduleConfig b = base.copyWith({.onlyCharging = true, .alertAfterDays = 7});
    // Set directly, because copyWith carries onlyWifi over from its source.
    b.onlyWifi = false;
    const ScheduleConfig off = base.copyWith({.enabled = false, .onlyCharging = true, .alertAfterDays = 1});

    // A restriction holds only if both enabled schedules ask for it, and the shorter alert wins: 3
    // and 7 give 3. The weekly frequency, hour 3 and waKeepDays 7 of a are not carried into the
    // result.
    const ScheduleConfig c = combinedSchedule({a, b, off}, base);
    EXPECT_TRUE(c.enabled);
    EXPECT_FALSE(c.onlyWifi);
    EXPECT_FALSE(c.onlyCharging);   // only b asks for it
    EXPECT_EQ(c.alertAfterDays, 3); // the disabled schedule's 1 does not count
    EXPECT_EQ(c.frequency, u"daily"_s);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(c.waKeepDays, 0);
    EXPECT_FALSE(c.updated);
}

TEST(CombinedSchedule, FallsBackWhenNothingIsEnabled)
{
    const ScheduleConfig fallback = ScheduleConfig{}.copyWith({.hour = 5});
    EXPECT_EQ(combinedSchedule({}, fallback), fallback);
    const ScheduleConfig off1 = ScheduleConfig{}.copyWith({.enabled = false, .hour = 1});
    const ScheduleConfig off2 = ScheduleConfig{}.copyWith({.enabled = false, .hour = 2});
    // With entries present but none enabled, the first one is returned, still disabled, rather
    // than the fallback.
    EXPECT_EQ(combinedSchedule({off1, off2}, fallback), off1);
}
