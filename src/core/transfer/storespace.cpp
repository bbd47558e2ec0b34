#include "core/transfer/storespace.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

namespace Core::Transfer {

std::optional<DiskSpace> StoreSpace::measure(const QString& path)
{
    // A phone folder of a first backup does not exist yet: its disk is its parent's.
    QDir existing(path);
    for (int up = 0; !existing.exists() && up < MAX_PARENTS && existing.cdUp(); ++up) {}
    const QStorageInfo info(existing.absolutePath());
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    return DiskSpace{info.bytesAvailable(), info.bytesTotal()};
}

qint64 StoreSpace::reserveFor(qint64 total)
{
    return std::min(MAX_RESERVE, std::max<qint64>(total, 0) / 100 * RESERVE_PERCENT);
}

bool StoreSpace::fits(qint64 needed, const std::optional<DiskSpace>& space)
{
    if (!space || needed <= 0)
        return true;
    return needed <= space->free - reserveFor(space->total);
}

} // namespace Core::Transfer
