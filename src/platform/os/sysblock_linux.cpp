#include "platform/os/sysblock_linux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

std::optional<bool> rotationalFlagIn(const QString& deviceDir)
{
    QFile flag(QDir(deviceDir).filePath(QStringLiteral("queue/rotational")));
    if (!flag.open(QIODevice::ReadOnly))
        return std::nullopt;
    return flag.readAll().trimmed() == "1";
}

} // namespace

std::optional<bool> isRotationalBlockDevice(const QString& sysClassBlock, const QString& deviceName)
{
    if (deviceName.isEmpty() || deviceName.contains(QLatin1Char('/')))
        return std::nullopt;
    // The entry is a link into the device tree, where a partition sits inside its disk's
    // folder and only the disk has a queue.
    const QString device = QFileInfo(QDir(sysClassBlock).filePath(deviceName)).canonicalFilePath();
    if (device.isEmpty())
        return std::nullopt;
    if (const auto own = rotationalFlagIn(device))
        return own;
    if (QFileInfo::exists(QDir(device).filePath(QStringLiteral("partition"))))
        return rotationalFlagIn(QFileInfo(device).absolutePath());
    return std::nullopt;
}

} // namespace Platform
