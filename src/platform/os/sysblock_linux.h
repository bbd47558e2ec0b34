#pragma once
// The kernel's view of block devices under /sys: whether a device (or the disk that a
// partition belongs to) reports itself as rotational.
#include <QString>

#include <optional>

namespace Platform {

// sysClassBlock: normally "/sys/class/block"; deviceName: "sda1", "nvme0n1p2", "dm-0".
// Nothing when the device is unknown there.
std::optional<bool> isRotationalBlockDevice(const QString& sysClassBlock, const QString& deviceName);

} // namespace Platform
