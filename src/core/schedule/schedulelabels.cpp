/*
 * Turns times, dates and day counts into short texts for display. describeWhen compares calendar
 * dates and takes its parts from clockLabel and weekdayName; describeKeep stands alone.
 */
#include "core/schedule/schedulelabels.h"

#include "core/translations.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Core::Schedule {

QString clockLabel(int hour, int minute)
{
    return u"%1:%2"_s.arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString weekdayName(int day)
{
    static const std::array<QString, 7> names = {
        TR_NOOP(u"lunedì"_s),  TR_NOOP(u"martedì"_s), TR_NOOP(u"mercoledì"_s), TR_NOOP(u"giovedì"_s),
        TR_NOOP(u"venerdì"_s), TR_NOOP(u"sabato"_s),  TR_NOOP(u"domenica"_s),
    };
    // Checked before the cast: day 0 would become a huge unsigned index, and at() would throw.
    if (day < 1 || day > 7)
        return {};
    // The table holds source texts; the translation is looked up at each call.
    return trLookup(names.at(static_cast<std::size_t>(day - 1)));
}

QString describeWhen(const QDateTime& t, const QDate& today)
{
    const QString time = clockLabel(t.time().hour(), t.time().minute());
    // Calendar days, not 24-hour periods: a DST day is 23 or 25 hours long.
    const qint64 days = today.daysTo(t.date());
    if (days == 0)
        return tr(u"Oggi alle {a}"_s, time);
    if (days == 1)
        return tr(u"Domani alle {a}"_s, time);
    if (days == -1)
        return tr(u"Ieri alle {a}"_s, time);
    QString name = weekdayName(t.date().dayOfWeek());
    // weekdayName can return an empty text, which has no name[0] to change.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return u"%1 %2/%3 alle %4"_s.arg(name).arg(t.date().day()).arg(t.date().month()).arg(time);
}

QString describeKeep(int days)
{
    // Only exact values get a name: 91 gives "3 mesi", but 90 gives "90 giorni".
    switch (days) {
    case 0: return tr(u"Sempre"_s);
    case 7: return tr(u"1 settimana"_s);
    case 14: return tr(u"2 settimane"_s);
    case 30: return tr(u"1 mese"_s);
    case 91: return tr(u"3 mesi"_s);
    case 182: return tr(u"6 mesi"_s);
    case 365: return tr(u"1 anno"_s);
    default: return tr(u"{a} giorni"_s, days);
    }
}

} // namespace Core::Schedule
