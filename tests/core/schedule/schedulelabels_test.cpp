/*
 * Checks the wording for a moment in time, a number of days to keep, a weekday and a clock time
 * against fixed texts. describeWhen takes the current day as an argument, so no result depends on
 * the day the tests run. Core::setLanguage is called with no object to hold the choice, so each
 * test sets the language before it compares text.
 */
#include "core/schedule/schedulelabels.h"

#include "core/translations.h"
#include "tests/core/schedule/scopedtimezone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Schedule;

TEST(ScheduleLabels, DescribeWhenCountsCalendarDays)
{
    ScopedTimeZone zone("Europe/Rome");
    Core::setLanguage(u"it"_s);
    const QDate today(2025, 3, 5); // a Wednesday
    struct Case {
        QDateTime t;
        QString expected;
    };
    // The word follows the date, not the hours between: 00:01 on 6 March is tomorrow, while 7
    // March, two days on, gets its weekday. Day and month have no leading zero, hour and minute
    // do, as in 27/2 and 09:05.
    const Case cases[] = {
        {QDateTime(today, QTime(0, 0)), u"Oggi alle 00:00"_s},
        {QDateTime(today, QTime(23, 59)), u"Oggi alle 23:59"_s},
        {QDateTime(QDate(2025, 3, 6), QTime(0, 1)), u"Domani alle 00:01"_s},
        {QDateTime(QDate(2025, 3, 4), QTime(12, 0)), u"Ieri alle 12:00"_s},
        {QDateTime(QDate(2025, 3, 7), QTime(12, 0)), u"Venerdì 7/3 alle 12:00"_s},
        {QDateTime(QDate(2025, 2, 27), QTime(9, 5)), u"Giovedì 27/2 alle 09:05"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(describeWhen(c.t, today), c.expected);
    }
}

TEST(ScheduleLabels, TomorrowStaysTomorrowOnTheDayTheClocksGoForward)
{
    ScopedTimeZone zone("Europe/Rome");
    Core::setLanguage(u"it"_s);
    // 30 March 2025 has 23 hours: 23 h after its 00:30 is already the next day.
    const QDateTime t = QDateTime(QDate(2025, 3, 30), QTime(0, 30)).addSecs(23 * 3600);
    EXPECT_EQ(t.date(), QDate(2025, 3, 31));
    EXPECT_EQ(describeWhen(t, QDate(2025, 3, 30)), u"Domani alle 00:30"_s);
}

TEST(ScheduleLabels, OtherDaysTranslateOnlyTheWeekday)
{
    Core::setLanguage(u"de"_s);
    EXPECT_EQ(describeWhen(QDateTime(QDate(2025, 3, 6), QTime(12, 0)), QDate(2025, 3, 1)),
              u"Donnerstag 6/3 alle 12:00"_s);
    EXPECT_EQ(describeKeep(10), u"10 Tage"_s);
    // Puts Italian back so that German does not carry over into later tests of the same process.
    Core::setLanguage(u"it"_s);
}

TEST(ScheduleLabels, KeepDaysLabels)
{
    Core::setLanguage(u"it"_s);
    // A larger unit needs an exact count of days: 91 gives three months, but 90 stays in days.
    const std::pair<int, QString> cases[] = {{0, u"Sempre"_s},    {7, u"1 settimana"_s}, {14, u"2 settimane"_s},
                                             {30, u"1 mese"_s},   {91, u"3 mesi"_s},     {182, u"6 mesi"_s},
                                             {365, u"1 anno"_s},  {10, u"10 giorni"_s},  {5, u"5 giorni"_s},
                                             {90, u"90 giorni"_s}};
    for (const auto& [days, expected] : cases) {
        SCOPED_TRACE(days);
        EXPECT_EQ(describeKeep(days), expected);
    }
}

TEST(ScheduleLabels, WeekdayNamesAndClock)
{
    Core::setLanguage(u"it"_s);
    EXPECT_EQ(weekdayName(1), u"lunedì"_s);
    EXPECT_EQ(weekdayName(7), u"domenica"_s);
    // Days count from 1 for Monday, as in QDate::dayOfWeek(), whose 0 means an invalid date; here
    // 0 gives an empty name.
    EXPECT_EQ(weekdayName(0), QString());
    EXPECT_EQ(clockLabel(7, 5), u"07:05"_s);
}
