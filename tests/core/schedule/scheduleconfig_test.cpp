/*
 * Checks ScheduleConfig from its JSON form to the times it yields. The reader fills in defaults,
 * truncates and clamps; copyWith derives variants; nextSlot and lastSlot find the planned times
 * around a moment, and isDue compares the last success with the last slot. Expected times and
 * texts depend on zone and language, so the fixture sets both for each test.
 */
#include "core/schedule/scheduleconfig.h"

#include "core/errors.h"
#include "core/translations.h"
#include "tests/core/schedule/scopedtimezone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Schedule::ScheduleConfig;

namespace {
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

ScheduleConfig read(const char* json)
{
    return ScheduleConfig::fromJson(Json::parse(json));
}

// The zone is a member, so it is in place before SetUp and the test body run, and at() then builds
// Rome times.
class ScheduleConfigTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/Rome"};
    void SetUp() override { Core::setLanguage(u"it"_s); }
};
} // namespace

TEST_F(ScheduleConfigTest, EmptyObjectIsTheDefaultSchedule)
{
    const ScheduleConfig s = read("{}");
    EXPECT_EQ(s, ScheduleConfig{});
    // The text fixes the key order as well as the defaults. There is no updated key, since it is
    // written only when a time is set.
    EXPECT_EQ(Core::dumpJson(s.toJson()),
              QByteArray(R"({"enabled":true,"frequency":"daily","hour":12,"minute":0,"weekdays":[1],"monthDay":1,)"
                         R"("onlyWifi":true,"onlyCharging":false,"alertAfterDays":3,"includeData":true,)"
                         R"("includeWhatsApp":true,"includeMessages":true,"waKeepDays":0})"));
    // A null counts as a missing key, not as a wrong type.
    EXPECT_EQ(read(R"({"hour":null,"weekdays":null,"updated":null})"), ScheduleConfig{});
}

TEST_F(ScheduleConfigTest, ReaderTruncatesClampsAndCollects)
{
    EXPECT_EQ(read(R"({"monthDay":0})").monthDay, 1);
    EXPECT_EQ(read(R"({"monthDay":31})").monthDay, 28);
    // Far beyond the range of an int, so the value has to be limited before it is converted.
    EXPECT_EQ(read(R"({"monthDay":1e300})").monthDay, 28);
    EXPECT_EQ(read(R"({"hour":7.9})").hour, 7);
    // 5.5 is truncated to 5 and merges with the 5 already there. The set sorts its values, so
    // [5,1,5.5] is written back as [1,5].
    const ScheduleConfig s = read(R"({"frequency":"weekly","weekdays":[5,1,5.5]})");
    EXPECT_EQ(s.weekdays, (std::set<int>{1, 5}));
    EXPECT_EQ(Core::dumpJson(s.toJson()["weekdays"]), QByteArray("[1,5]"));
    EXPECT_EQ(s.describe(), u"Ogni settimana (lunedì, venerdì) alle 12:00"_s);
    // Text that is no date leaves the time unset; a number in the same key makes the whole record
    // unreadable.
    EXPECT_FALSE(read(R"({"updated":"non una data"})").updated);
}

TEST_F(ScheduleConfigTest, AKeyOfTheWrongTypeMakesTheRecordUnreadable)
{
    for (const char* json : {R"({"enabled":"yes"})", R"({"hour":"12"})", R"({"weekdays":3})", R"({"weekdays":["1"]})",
                             R"({"updated":5})", R"({"frequency":1})", "[]"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), Core::VellmoraError);
    }
}

TEST_F(ScheduleConfigTest, UpdatedRoundTripsWithMicroseconds)
{
    const ScheduleConfig s = read(R"({"updated":"2025-03-05T18:04:09.123456"})");
    EXPECT_EQ(s.toJson()["updated"], "2025-03-05T18:04:09.123456");
    // The time is rewritten in the normal form, so a text without a fraction gains .000.
    EXPECT_EQ(read(R"({"updated":"2025-03-05T18:04:09"})").toJson()["updated"], "2025-03-05T18:04:09.000");
}

TEST_F(ScheduleConfigTest, CopyWithKeepsOnlyWifiAndUpdated)
{
    const ScheduleConfig s = read(R"({"onlyWifi":false,"updated":"2025-03-05T18:04:09.000"})");
    const ScheduleConfig c = s.copyWith({.frequency = u"monthly"_s, .monthDay = 9, .waKeepDays = 7});
    EXPECT_EQ(c.frequency, u"monthly"_s);
    EXPECT_EQ(c.monthDay, 9);
    EXPECT_EQ(c.waKeepDays, 7);
    // Neither field is named in the call, yet both must survive it. Losing updated would make the
    // copy count as older than its source.
    EXPECT_FALSE(c.onlyWifi);
    EXPECT_EQ(c.updated, s.updated);
    EXPECT_EQ(c.hour, 12);
}

TEST_F(ScheduleConfigTest, TouchedStampsNowThroughTheReader)
{
    const QDateTime before = QDateTime::currentDateTime();
    // Built in code, so nothing has limited its values yet. touched() passes them through the
    // reader, which brings day 40 down to 28.
    ScheduleConfig odd;
    odd.monthDay = 40; // only the reader clamps
    const ScheduleConfig t = odd.touched();
    ASSERT_TRUE(t.updated);
    EXPECT_GE(t.updated->dateTime(), before.addMSecs(-1));
    EXPECT_EQ(t.monthDay, 28);
    // The original still has no update time, and a schedule without one is older than a schedule
    // that has one.
    EXPECT_TRUE(odd.olderThan(t));
    EXPECT_FALSE(t.olderThan(odd));
}

TEST_F(ScheduleConfigTest, OlderThanComparesUpdateTimes)
{
    const ScheduleConfig none;
    const ScheduleConfig early = read(R"({"updated":"2025-03-05T18:04:09.123"})");
    // One microsecond after early, so a comparison in milliseconds would miss the difference.
    const ScheduleConfig late = read(R"({"updated":"2025-03-05T18:04:09.123001"})");
    // Two schedules without a time are not older than each other, just as equal times are not: the
    // comparison is strict.
    EXPECT_FALSE(none.olderThan(none));
    EXPECT_TRUE(none.olderThan(early));
    EXPECT_FALSE(early.olderThan(none));
    EXPECT_TRUE(early.olderThan(late));
    EXPECT_FALSE(late.olderThan(early));
    EXPECT_FALSE(early.olderThan(early));
}

TEST_F(ScheduleConfigTest, SlotsAroundMidnightMonthEndsAndWeeks)
{
    const ScheduleConfig daily;
    const ScheduleConfig lateNight = daily.copyWith({.hour = 23, .minute = 59});
    const ScheduleConfig midnight = daily.copyWith({.hour = 0, .minute = 0});
    const ScheduleConfig monthly28 = daily.copyWith({.frequency = u"monthly"_s, .monthDay = 28});
    const ScheduleConfig monthly5 = daily.copyWith({.frequency = u"monthly"_s, .monthDay = 5});
    const ScheduleConfig monWedSun = daily.copyWith({.frequency = u"weekly"_s, .weekdays = std::set<int>{1, 3, 7}});
    const ScheduleConfig sundays = daily.copyWith({.frequency = u"weekly"_s, .weekdays = std::set<int>{7}});
    const ScheduleConfig unknown = daily.copyWith({.frequency = u"yearly"_s});
    struct Case {
        const char* name;
        // A reference, so the schedules above have to stay alive as long as the table.
        const ScheduleConfig& s;
        QDateTime t;
        std::optional<QDateTime> next;
        std::optional<QDateTime> last;
    };
    // The next slot is strictly after the given time, while the last one may fall exactly on it:
    // at 12:00 on 5 March the daily schedule gives 6 March as next and 5 March as last. In the
    // weekly cases 1 is Monday and 7 is Sunday, so Tuesday 4 March lies between Monday the 3rd and
    // Wednesday the 5th. With Sunday alone, the search must reach a full week ahead: from 9 March
    // at 13:00 the next slot is 16 March.
    const Case cases[] = {
        {"daily at the slot", daily, at(2025, 3, 5, 12), at(2025, 3, 6, 12), at(2025, 3, 5, 12)},
        {"daily a minute before", daily, at(2025, 3, 5, 11, 59), at(2025, 3, 5, 12), at(2025, 3, 4, 12)},
        {"23:59 just before midnight", lateNight, at(2025, 12, 31, 23, 58), at(2025, 12, 31, 23, 59),
         at(2025, 12, 30, 23, 59)},
        {"23:59 into the new year", lateNight, at(2026, 1, 1, 0, 0), at(2026, 1, 1, 23, 59), at(2025, 12, 31, 23, 59)},
        {"midnight slot at midnight", midnight, at(2025, 3, 1, 0, 0), at(2025, 3, 2, 0, 0), at(2025, 3, 1, 0, 0)},
        {"monthly 28 from 29 January", monthly28, at(2025, 1, 29, 9), at(2025, 2, 28, 12), at(2025, 1, 28, 12)},
        {"monthly 28 across the year", monthly28, at(2025, 12, 29), at(2026, 1, 28, 12), at(2025, 12, 28, 12)},
        {"monthly 28 in a leap February", monthly28, at(2024, 2, 29), at(2024, 3, 28, 12), at(2024, 2, 28, 12)},
        {"monthly 5 before the slot", monthly5, at(2025, 3, 5, 11), at(2025, 3, 5, 12), at(2025, 2, 5, 12)},
        {"weekly Mon/Wed/Sun on a Tuesday", monWedSun, at(2025, 3, 4, 13), at(2025, 3, 5, 12), at(2025, 3, 3, 12)},
        {"weekly Sunday on Sunday after the slot", sundays, at(2025, 3, 9, 13), at(2025, 3, 16, 12), at(2025, 3, 9, 12)},
        {"weekly Sunday on Saturday night", sundays, at(2025, 3, 8, 23, 59), at(2025, 3, 9, 12), at(2025, 3, 2, 12)},
        {"unknown frequency acts daily", unknown, at(2025, 3, 5, 13), at(2025, 3, 6, 12), at(2025, 3, 5, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.s.nextSlot(c.t), c.next);
        EXPECT_EQ(c.s.lastSlot(c.t), c.last);
    }
}

TEST_F(ScheduleConfigTest, NoSlotWithoutAUsableDay)
{
    const ScheduleConfig emptyWeek = ScheduleConfig{}.copyWith({.frequency = u"weekly"_s, .weekdays = std::set<int>{}});
    // Weekdays run from 1 to 7, so 0 and 8 match no day and the result is the same as for an empty
    // set.
    const ScheduleConfig outOfRange = ScheduleConfig{}.copyWith(
        {.frequency = u"weekly"_s, .weekdays = std::set<int>{0, 8}});
    const ScheduleConfig off = ScheduleConfig{}.copyWith({.enabled = false});
    for (const auto* s : {&emptyWeek, &outOfRange, &off}) {
        EXPECT_FALSE(s->nextSlot(at(2025, 3, 5, 12)));
        EXPECT_FALSE(s->lastSlot(at(2025, 3, 5, 12)));
        // A missing last success normally means a backup is due, but not when there is no slot to
        // have missed.
        EXPECT_FALSE(s->isDue(at(2025, 3, 5, 12), std::nullopt));
    }
    EXPECT_EQ(off.describe(), u"Backup automatico disattivato"_s);
    // The days out of range have no name, which leaves the parentheses empty.
    EXPECT_EQ(outOfRange.describe(), u"Ogni settimana () alle 12:00"_s);
}

TEST_F(ScheduleConfigTest, DueWhenTheLastSuccessIsBeforeTheLastSlot)
{
    const ScheduleConfig daily;
    const QDateTime now = at(2025, 3, 5, 13);
    // With no success on record, the slot at 12:00 today has been missed.
    EXPECT_TRUE(daily.isDue(now, std::nullopt));
    // One minute before the slot, so this success belongs to the period before it.
    EXPECT_TRUE(daily.isDue(now, at(2025, 3, 5, 11, 59)));
    EXPECT_FALSE(daily.isDue(now, at(2025, 3, 5, 12))); // exactly at the slot
    EXPECT_FALSE(daily.isDue(now, at(2025, 3, 5, 12, 30)));
}

TEST_F(ScheduleConfigTest, ASlotInTheSpringGapFallsJustAfterIt)
{
    // 30 March 2025, Rome: 02:00 becomes 03:00.
    const ScheduleConfig s = ScheduleConfig{}.copyWith({.hour = 2, .minute = 30});
    const auto next = s.nextSlot(at(2025, 3, 30, 1));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->date(), QDate(2025, 3, 30));
    // 02:30 does not exist on this day. The expected slot is an hour and a half of real time after
    // 01:00, which the clock shows as 03:30. Comparing milliseconds since the epoch avoids any
    // doubt about how the local time is labelled.
    EXPECT_EQ(next->toMSecsSinceEpoch(), at(2025, 3, 30, 1).toMSecsSinceEpoch() + 3600'000LL * 3 / 2);
}

TEST_F(ScheduleConfigTest, DescribesEachFrequency)
{
    const ScheduleConfig s = ScheduleConfig{}.copyWith({.hour = 7, .minute = 5});
    // Both parts are padded to two digits: 7 and 5 give 07:05.
    EXPECT_EQ(s.timeLabel(), u"07:05"_s);
    EXPECT_EQ(s.describe(), u"Ogni giorno alle 07:05"_s);
    EXPECT_EQ(s.copyWith({.frequency = u"monthly"_s, .monthDay = 28}).describe(),
              u"Ogni mese, il giorno 28, alle 07:05"_s);
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(s.copyWith({.frequency = u"weekly"_s, .weekdays = std::set<int>{2, 7}}).describe(),
              u"Every week (Tuesday, Sunday) at 07:05"_s);
    // SetUp resets the language only for tests of this fixture, so it is put back here for the
    // others.
    Core::setLanguage(u"it"_s);
}
