/*
 * Picks the largest fitting unit for an age by testing limits in rising order, and rounds down by
 * integer division.
 */
#include "pc/qvchat/howlongago.h"

#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

QString howLongAgo(const QDateTime& t, const QDateTime& now)
{
    const qint64 seconds = t.secsTo(now);
    if (seconds < 60)
        return Core::tr(u"adesso"_s);
    if (seconds < 3'600)
        return Core::tr(u"{a} min fa"_s, seconds / 60);
    if (seconds < 86'400)
        return Core::tr(u"{a} h fa"_s, seconds / 3'600);
    const qint64 days = seconds / 86'400;
    if (days == 1)
        return Core::tr(u"1 giorno fa"_s);
    if (days < 7)
        return Core::tr(u"{a} gg fa"_s, days);
    // Weeks run from 7 to 29 days, months count 30 days and years 365: 20 days give 2 weeks, 364
    // days give 12 months. One has its own text because the noun changes.
    if (days < 30)
        return days / 7 == 1 ? Core::tr(u"1 settimana fa"_s) : Core::tr(u"{a} settimane fa"_s, days / 7);
    if (days < 365)
        return days / 30 == 1 ? Core::tr(u"1 mese fa"_s) : Core::tr(u"{a} mesi fa"_s, days / 30);
    return days / 365 == 1 ? Core::tr(u"1 anno fa"_s) : Core::tr(u"{a} anni fa"_s, days / 365);
}

} // namespace Pc::Qvchat
