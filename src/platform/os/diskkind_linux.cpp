#include "platform/os/diskkind.h"

#include "platform/os/sysblock_linux.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace Platform {

bool isOnRotatingDisk(const QString& path)
{
    const QStorageInfo volume(path);
    if (!volume.isValid())
        return false;
    // "/dev/mapper/x" and "/dev/disk/by-…" names are links to the kernel's own name.
    const QString device = QString::fromLocal8Bit(volume.device());
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    const QString resolved = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
    return isRotationalBlockDevice(QStringLiteral("/sys/class/block"), name).value_or(false);
}

} // namespace Platform
