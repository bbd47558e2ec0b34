/*
 * Converts between ISO date texts and time values in two separate ways. IsoDateTime holds local
 * time: parse() splits a fraction into milliseconds for the QDateTime and a remainder of
 * microseconds, which toString() and the comparison put back together. utcIsoText() and
 * parseUtcIsoText() handle UTC instants in one fixed layout, using calendar arithmetic on
 * milliseconds since 1970.
 */
#include "core/isodatetime.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace Core {

IsoDateTime::IsoDateTime(QDateTime local, int extraMicros)
    : m_time(std::move(local)), m_extraMicros(std::clamp(extraMicros, 0, 999))
{}

IsoDateTime IsoDateTime::now()
{
    return IsoDateTime(QDateTime::currentDateTime());
}

std::optional<IsoDateTime> IsoDateTime::parse(const QString& text)
{
    // Minutes, seconds and fraction are nested optional groups, so a field can appear only after
    // the one before it. Fraction digits past the sixth are matched but dropped.
    static const QRegularExpression re(
        uR"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d{1,6})\d*)?)?)?)?)"
        uR"(\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"_s);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A group that did not take part gives an empty string, which toInt() reads as 0: a text with
    // only a date means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Padding on the right keeps the place value: "5" becomes 500000 microseconds, so 500 ms and
    // no extra; "123456" gives 123 ms and 456 extra.
    const QString fraction = m.captured(7).leftJustified(6, u'0');
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second, micros / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return IsoDateTime(QDateTime(date, time, Qt::LocalTime), micros % 1000);
    int offsetSeconds = 0;
    if (zone.compare(u"Z"_s, Qt::CaseInsensitive) != 0) {
        // "-05:30" becomes "0530", then 5 * 3600 + 30 * 60 = 19800 seconds, negated to -19800.
        // With hours only, the minutes part is empty and counts as 0.
        const QString digits = zone.mid(1).remove(u':');
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(u'-'))
            offsetSeconds = -offsetSeconds;
    }
    const QDateTime zoned(date, time, QTimeZone(offsetSeconds));
    return IsoDateTime(zoned.toLocalTime(), micros % 1000);
}

QString IsoDateTime::toString() const
{
    QString text = m_time.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    // Three digits with leading zeros, so that 7 microseconds after .123 read .123007 and parse
    // back to the same value.
    if (m_extraMicros != 0)
        text += u"%1"_s.arg(m_extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

// Orders by instant first; the extra microseconds decide only between equal milliseconds.
std::strong_ordering IsoDateTime::operator<=>(const IsoDateTime& other) const
{
    const qint64 a = m_time.toMSecsSinceEpoch();
    const qint64 b = other.m_time.toMSecsSinceEpoch();
    if (a != b)
        return a <=> b;
    return m_extraMicros <=> other.m_extraMicros;
}

QString utcIsoText(const QDateTime& instant)
{
    using namespace std::chrono;
    if (!instant.isValid())
        return instant.toUTC().toString(Qt::ISODateWithMs);
    const qint64 ms = instant.toMSecsSinceEpoch();
    // floor rounds towards the past, which keeps instants before 1970 right: -1 ms falls on
    // 1969-12-31 with inDay = 86,399,999, written as 23:59:59.999. Truncation would give the wrong
    // day and a negative time.
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day date(day);
    const int y = int(date.year());
    if (y < 0 || y > 9999)
        return instant.toUTC().toString(Qt::ISODateWithMs);
    const qint64 inDay = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
    // Written digit by digit: the index holds one of these per stored file, and a formatted
    // print costs more than the rest of the conversion.
    char16_t text[] = u"0000-00-00T00:00:00.000Z";
    // Fills the field from its last digit backwards, so short values get leading zeros: put(20, 7,
    // 3) writes "007".
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char16_t(u'0' + value % 10);
    };
    put(0, y, 4);
    put(5, unsigned(date.month()), 2);
    put(8, unsigned(date.day()), 2);
    put(11, inDay / 3600000, 2);
    put(14, inDay / 60000 % 60, 2);
    put(17, inDay / 1000 % 60, 2);
    put(20, inDay % 1000, 3);
    return QString::fromUtf16(text, std::size(text) - 1);
}

std::optional<QDateTime> parseUtcIsoText(QStringView text)
{
    using namespace std::chrono;
    // Only the form utcIsoText writes: "YYYY-MM-DDTHH:MM:SS.mmmZ".
    constexpr qsizetype LENGTH = 24;
    // The length is tested first, which makes the fixed indexes here and below valid.
    if (text.size() != LENGTH || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'.' || text[23] != u'Z')
        return std::nullopt;
    bool ok = true;
    // A character that is not a digit only clears `ok`; the number returned is then meaningless,
    // so `ok` must be checked before the fields are used.
    const auto number = [&text, &ok](qsizetype at, int digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = text[i].unicode();
            ok = ok && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    // Building the date accepts impossible values such as 30 February; date.ok() below rejects
    // them.
    const year_month_day date{year(number(0, 4)), month(unsigned(number(5, 2))), day(unsigned(number(8, 2)))};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int milli = number(20, 3);
    if (!ok || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // 18:04:09.123 adds ((18 * 60 + 4) * 60 + 9) * 1000 + 123 = 65,049,123 ms to the day's
    // midnight.
    const qint64 ms = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count()
                      + ((hour * 60LL + minute) * 60 + second) * 1000 + milli;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace Core
