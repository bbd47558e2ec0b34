#pragma once
// Where external disks appear on Linux. Desktops mount them at /media/USER/NAME or
// /run/media/USER/NAME and remove the folder when the disk goes; /mnt/NAME is used both
// for disks mounted by hand and for plain folders of the system disk.
#include <QString>

#include <optional>

namespace Platform {

struct MountBaseVolume {
    QString root;                // the volume's folder, e.g. "/media/anna/DISCO"
    bool desktopManaged = false; // under /media or /run/media
};

// The volume folder that an absolute path lies in, when it lies under a mount base.
std::optional<MountBaseVolume> mountBaseVolumeOf(const QString& absolutePath);

// Whether something is mounted exactly on the folder.
bool isMountPoint(const QString& folder);

} // namespace Platform
