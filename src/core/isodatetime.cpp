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
{
}

IsoDateTime IsoDateTime::now() { return IsoDateTime(QDateTime::currentDateTime()); }

std::optional<IsoDateTime> IsoDateTime::parse(const QString& text)
{
    static const QRegularExpression re(
        uR"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d{1,6})\d*)?)?)?)?)"
        uR"(\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"_s);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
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
    if (m_extraMicros != 0)
        text += u"%1"_s.arg(m_extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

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
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day date(day);
    const int y = int(date.year());
    if (y < 0 || y > 9999)
        return instant.toUTC().toString(Qt::ISODateWithMs);
    const qint64 inDay = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", y,
                                unsigned(date.month()), unsigned(date.day()), inDay / 3600000, inDay / 60000 % 60,
                                inDay / 1000 % 60, inDay % 1000);
    return QString::fromLatin1(text, n);
}

} // namespace Core
