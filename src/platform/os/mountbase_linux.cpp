/*
 * Finds the volume folder of a path from its leading segments alone, without touching the disk;
 * whether a folder is a mount point is asked of the system.
 */
#include "platform/os/mountbase_linux.h"

#include <QDir>
#include <QStorageInfo>
#include <QStringList>

namespace Platform {

std::optional<MountBaseVolume> mountBaseVolumeOf(const QString& absolutePath)
{
    const QStringList parts = QDir::cleanPath(absolutePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Joins the first segments back into a path: for "/media/anna/DISCO/a", root(3) gives
    // "/media/anna/DISCO". Each size test below makes sure that many segments exist.
    const auto root = [&](qsizetype segments) {
        return QLatin1Char('/') + parts.first(segments).join(QLatin1Char('/'));
    };
    if (parts.size() >= 3 && parts[0] == QLatin1String("media"))
        return MountBaseVolume{root(3), true};
    if (parts.size() >= 4 && parts[0] == QLatin1String("run") && parts[1] == QLatin1String("media"))
        return MountBaseVolume{root(4), true};
    if (parts.size() >= 2 && parts[0] == QLatin1String("mnt"))
        return MountBaseVolume{root(2), false};
    return std::nullopt;
}

bool isMountPoint(const QString& folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(folder);
}

} // namespace Platform
