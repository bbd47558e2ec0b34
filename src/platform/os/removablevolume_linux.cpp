#include "platform/os/removablevolume.h"

#include "platform/os/mountbase_linux.h"

#include <QFileInfo>

namespace Platform {

bool isVolumeMissing(const QString& absolutePath)
{
    const auto volume = mountBaseVolumeOf(absolutePath);
    if (!volume)
        return false;
    if (!QFileInfo(volume->root).isDir())
        return true;
    // Under /media a folder with nothing mounted on it is a leftover of an unplugged disk;
    // under /mnt an existing folder may just as well be an ordinary folder of the system
    // disk, and is used as it is.
    return volume->desktopManaged && !isMountPoint(volume->root);
}

} // namespace Platform
