#pragma once
// The two small files through which the phone's screens follow and stop a background
// backup: "backup_status.json" (written by the running backup) and "backup_stop" (an
// empty marker the screens create). Used on the background entry's event loop.
#include "core/jsonutil.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace Phone {

class BackupStatusFile {
public:
    using Clock = std::function<QDateTime()>;

    explicit BackupStatusFile(QString supportDir, Clock clock = {});

    // Overwrites the status; failures are ignored (the screens only lose a refresh).
    void write(bool running, bool automatic = false, int percent = 0,
               const std::optional<QString>& text = std::nullopt) const;
    // The status object when a backup is running and wrote it less than 2 minutes ago, and
    // the process that wrote it (its id and start time, when recorded) still runs.
    std::optional<Core::Json> readRunning() const;
    // Deletes "backup_stop"; true when it existed.
    bool takeStopRequest() const;
    // What the screens do to ask for a stop.
    bool requestStop() const;

    static constexpr const char* STATUS_FILE = "backup_status.json";
    static constexpr const char* STOP_FILE = "backup_stop";
    static constexpr qint64 FRESH_SECONDS = 120;

private:
    QString m_statusPath;
    QString m_stopPath;
    Clock m_clock;
};

} // namespace Phone
