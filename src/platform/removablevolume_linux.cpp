#include "platform/removablevolume.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

namespace Platform {

namespace {
// The folder of the volume that the path lies on, when it lies under a mount base
// where desktops and users attach external disks; empty otherwise.
QString volumeRootOf(const QString& absolutePath)
{
    const QStringList parts = QDir::cleanPath(absolutePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const auto root = [&](qsizetype segments) { return QLatin1Char('/') + parts.first(segments).join(QLatin1Char('/')); };
    if (parts.size() >= 3 && parts[0] == QLatin1String("media"))
        return root(3);
    if (parts.size() >= 4 && parts[0] == QLatin1String("run") && parts[1] == QLatin1String("media"))
        return root(4);
    if (parts.size() >= 2 && parts[0] == QLatin1String("mnt"))
        return root(2);
    return {};
}
} // namespace

bool isVolumeMissing(const QString& absolutePath)
{
    const QString volume = volumeRootOf(absolutePath);
    if (volume.isEmpty())
        return false;
    if (!QFileInfo(volume).isDir())
        return true;
    // A leftover mount-point folder with nothing mounted belongs to the system disk.
    const QStorageInfo storage(volume);
    return !storage.isValid() || QDir::cleanPath(storage.rootPath()) != volume;
}

} // namespace Platform
