/*
 * Decides first by the usual mount folders, then by comparing the path's volume with the system's.
 */
#include "platform/removabledisk.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace Platform {
namespace {

bool underMountBase(const QString& cleanPath)
{
    for (const char* base : {"/media/", "/run/media/", "/mnt/"}) {
        if (cleanPath.startsWith(QLatin1String(base)))
            return true;
    }
    return false;
}

} // namespace

bool isRemovable(const QString& path)
{
    // An empty path and "/" end here.
    if (path.size() < 2)
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (underMountBase(clean))
        return true;
    QString existing = clean;
    // A path not yet created is judged by its nearest existing parent.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo volume(existing);
    // Both must differ: a second mount of the root's own device does not count as removable.
    return volume.isValid() && volume.rootPath() != QStorageInfo::root().rootPath()
           && volume.device() != QStorageInfo::root().device();
}

} // namespace Platform
