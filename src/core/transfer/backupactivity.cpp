/*
 * Derives the share done and the time left from a backup's counters.
 */
#include "core/transfer/backupactivity.h"

#include <algorithm>
#include <cmath>

namespace Core::Transfer {

std::optional<double> BackupActivity::fraction() const
{
    if (totalBytes < 1)
        return std::nullopt;
    return std::clamp(static_cast<double>(bytesReceived) / static_cast<double>(totalBytes), 0.0, 1.0);
}

std::optional<std::chrono::seconds> BackupActivity::eta() const
{
    // Written as a negation so that NaN is refused too.
    if (state != BackupState::Running || !(speed > 0))
        return std::nullopt;
    // 600 bytes left at 200 per second give 3 seconds.
    const double left = static_cast<double>(totalBytes - bytesReceived) / speed;
    return std::chrono::seconds(static_cast<qint64>(std::llround(left)));
}

} // namespace Core::Transfer
