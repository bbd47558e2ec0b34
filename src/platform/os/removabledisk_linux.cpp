/*
 * Looks at the mount folder first and compares file systems with "/" only when that settles
 * nothing.
 */
#include "platform/os/removabledisk.h"

#include "platform/os/mountbase_linux.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace Platform {

bool isRemovable(const QString& path)
{
    if (path.size() < 2)
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Desktop mounts are external disks; a missing /mnt volume looks like an unplugged one.
    if (const auto volume = mountBaseVolumeOf(clean);
        volume && (volume->desktopManaged || !QFileInfo::exists(volume->root)))
        return true;
    // Climbs to the nearest folder that exists: for "/srv/a/b" with only "/srv" present it stops
    // at "/srv". The test for "/" ends the loop.
    QString existing = clean;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo volume(existing);
    // The device must differ too, so the root device mounted a second time elsewhere does not
    // count.
    return volume.isValid() && volume.rootPath() != QStorageInfo::root().rootPath()
           && volume.device() != QStorageInfo::root().device();
}

} // namespace Platform
