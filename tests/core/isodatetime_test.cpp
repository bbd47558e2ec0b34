/*
 * Checks two ways of handling date-time text. IsoDateTime::parse accepts several ISO shapes, turns
 * a zone into local time and keeps microseconds, which toString writes back. utcIsoText and
 * parseUtcIsoText handle one fixed UTC form with milliseconds, and Qt's own ISODateWithMs writer
 * and reader serve as the reference for them. Both parsers return an optional that is empty on
 * unreadable text, so the tests assert it before looking inside.
 */
#include "core/isodatetime.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::IsoDateTime;

TEST(IsoDateTime, ReadsAndWritesLocalTimesWithMicroseconds)
{
    struct Case {
        QString text;
        QString written;
    };
    // The fraction is written with three digits when the microseconds are whole milliseconds and
    // with six otherwise, so .120000 comes back as .120. A seventh digit is cut, not rounded:
    // .1234567 gives .123456. Missing seconds, or a missing time, read as zero.
    const Case cases[] = {
        {u"2025-03-05T18:04:09.123456"_s, u"2025-03-05T18:04:09.123456"_s},
        {u"2025-03-05T18:04:09.123"_s, u"2025-03-05T18:04:09.123"_s},
        {u"2025-03-05T18:04:09.120000"_s, u"2025-03-05T18:04:09.120"_s},
        {u"2025-03-05 18:04:09"_s, u"2025-03-05T18:04:09.000"_s},
        {u"2025-03-05T18:04"_s, u"2025-03-05T18:04:00.000"_s},
        {u"2025-03-05"_s, u"2025-03-05T00:00:00.000"_s},
        {u"2025-03-05T18:04:09.1234567"_s, u"2025-03-05T18:04:09.123456"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto t = IsoDateTime::parse(c.text);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->toString(), c.written);
    }
}

TEST(IsoDateTime, TurnsAZoneIntoLocalTime)
{
    const auto utc = IsoDateTime::parse(u"2025-03-05T17:04:09Z"_s);
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->dateTime().toMSecsSinceEpoch(),
              QDateTime(QDate(2025, 3, 5), QTime(17, 4, 9), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(utc->dateTime().timeSpec(), Qt::LocalTime);
    // 18:04:09 at +01:00 is 17:04:09 UTC, the same instant as above. Since both are held as local
    // time, they compare equal whatever zone the text named.
    const auto plusOne = IsoDateTime::parse(u"2025-03-05T18:04:09+01:00"_s);
    ASSERT_TRUE(plusOne);
    EXPECT_EQ(*plusOne, *utc);
}

TEST(IsoDateTime, RejectsWhatIsNoDateTime)
{
    for (const QString& text : {u""_s, u"ieri"_s, u"2025-13-01T00:00"_s, u"2025-02-30"_s, u"2025-03-05T25:00"_s,
                                u"2025-03-05T18:04:09 e poi"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(IsoDateTime::parse(text));
    }
}

TEST(IsoDateTime, ComparesDownToTheMicrosecond)
{
    const auto a = *IsoDateTime::parse(u"2025-03-05T18:04:09.123"_s);
    // One microsecond after a, within the same millisecond. QDateTime stops at milliseconds, so a
    // comparison through it alone would call the two equal.
    const auto b = *IsoDateTime::parse(u"2025-03-05T18:04:09.123001"_s);
    EXPECT_LT(a, b);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b, *IsoDateTime::parse(b.toString()));
}

TEST(IsoDateTime, WritesInstantsInUtcAsQtDoes)
{
    // The value -1 must give 1969-12-31T23:59:59.999Z, which fails if the division into days
    // rounds towards zero. The entry with a two-hour offset reads 08:05:03.007 and must be written
    // as 06:05:03.007Z.
    const QList<QDateTime> instants{
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(1741197849123, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC), // before 1970: the day rounds down
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2025, 7, 1), QTime(8, 5, 3, 7), Qt::OffsetFromUTC, 2 * 3600),
        QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime),
    };
    for (const QDateTime& t : instants) {
        SCOPED_TRACE(t.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(Core::utcIsoText(t), t.toUTC().toString(Qt::ISODateWithMs));
        const auto back = Core::parseUtcIsoText(Core::utcIsoText(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
    }
}

TEST(IsoDateTime, ReadsOnlyTheUtcFormItWritesAndAgreesWithQt)
{
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"2025-03-04T20:07:00.000Z", true},       {"2024-02-29T23:59:59.999Z", true},
        {"2025-02-29T10:00:00.000Z", false}, // no such day
        {"2025-03-04T24:00:00.000Z", false},      {"2025-03-04T20:60:00.000Z", false},
        {"2025-03-04T20:07:00Z", false}, // other forms are left to Qt's parser
        {"2025-03-04T20:07:00.000+01:00", false}, {"2025-03-04 20:07:00.000Z", false},
        {"2025-0a-04T20:07:00.000Z", false},      {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const auto read = Core::parseUtcIsoText(text);
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
            EXPECT_EQ(*read, qt);
            // Comparing two QDateTime values compares instants and ignores how they are expressed,
            // so the time spec needs its own check.
            EXPECT_EQ(read->timeSpec(), qt.timeSpec());
        }
    }
}
