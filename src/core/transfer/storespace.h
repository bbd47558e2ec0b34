#pragma once
// Whether a batch of backup files fits on the backup disk before any byte moves: the bytes
// still to receive against the free space less a reserve kept for the system and the
// index (1 GiB or 2 % of the disk, the smaller).
#include <QString>

#include <functional>
#include <optional>

namespace Core::Transfer {

struct DiskSpace {
    qint64 free = 0; // available to this process
    qint64 total = 0;
};

class StoreSpace {
public:
    using Probe = std::function<std::optional<DiskSpace>(const QString& path)>;

    static constexpr qint64 MAX_RESERVE = qint64(1) << 30;
    static constexpr int RESERVE_PERCENT = 2;
    static constexpr int MAX_PARENTS = 64;

    // The disk holding `path`; nullopt when it cannot be measured.
    static std::optional<DiskSpace> measure(const QString& path);
    static qint64 reserveFor(qint64 total);
    // True when `needed` bytes fit, or when the space is unknown (the write path still
    // answers a full disk).
    static bool fits(qint64 needed, const std::optional<DiskSpace>& space);
};

} // namespace Core::Transfer
