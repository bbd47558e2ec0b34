/*
 * Takes the drive from the path's first segment and looks for its root.
 */
#include "platform/os/removablevolume.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {

bool isVolumeMissing(const QString& absolutePath)
{
    const QString native = QDir::toNativeSeparators(absolutePath);
    const QString first = native.section(QLatin1Char('\\'), 0, 0);
    // A network path starts with a separator, so its first segment is empty and it is never
    // reported missing.
    if (!first.endsWith(QLatin1Char(':')))
        return false;
    // "E:" alone means the current folder of that drive; "E:\" is its root.
    return !QFileInfo::exists(first + QLatin1Char('\\'));
}

} // namespace Platform
