/*
 * Builds display text for byte counts and durations by scaling to the largest fitting unit,
 * without consulting the system locale.
 */
#include "core/format.h"

#include "core/translations.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Core {

namespace {
const std::array<QString, 5> UNITS = {u"byte"_s, u"KB"_s, u"MB"_s, u"GB"_s, u"TB"_s};
}

QString formatBytes(double n)
{
    double v = n;
    std::size_t unit = 0;
    // Stops at the last entry, so UNITS is never overrun; negative values stay in bytes.
    while (v >= 1024 && unit < UNITS.size() - 1) {
        v /= 1024;
        ++unit;
    }
    // 'f' rounds half away from zero on the shown decimal, so 1,048,575 gives "1024,0 KB".
    QString number = QString::number(v, 'f', unit == 0 ? 0 : 1);
    // QString::number always writes a dot, whatever the locale.
    number.replace(u'.', u',');
    return number + u' ' + UNITS[unit];
}

QString formatDuration(std::chrono::milliseconds d)
{
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(d).count();
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
    if (hours < 1) {
        if (minutes < 1)
            return tr(u"meno di un minuto"_s);
        return QString::number(minutes) + u" min"_s;
    }
    // Minutes are the total, so whole hours come off: 125 - 60 * 2 = 5.
    return u"%1 h %2 min"_s.arg(hours).arg(minutes - 60 * hours);
}

} // namespace Core
