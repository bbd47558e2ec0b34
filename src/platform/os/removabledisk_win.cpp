/*
 * Judges by the first two characters alone, so a network path counts as removable.
 */
#include "platform/os/removabledisk.h"

namespace Platform {

bool isRemovable(const QString& path)
{
    if (path.size() < 2)
        return false;
    return path.left(2).toUpper() != QLatin1String("C:");
}

} // namespace Platform
