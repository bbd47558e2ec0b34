#pragma once
#include "core/jsonutil.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace Core {

// Limits of the probe. The connection (TCP and TLS) must be made within `connect`; a
// running instance busy with other work may then take up to `answer` to reply, so that
// it is not mistaken for none. Tests shorten them.
struct ProbeLimits {
    std::chrono::milliseconds connect{800};
    std::chrono::milliseconds answer{5000};
};

// What the running instance says of itself in its answer to the probe. An instance of an
// older version answers an empty object: it is taken for one with a window, of no named owner.
struct RunningInstance {
    bool window = true; // "window": it has a window to show (false for --headless)
    QString owner;      // "owner": the user it runs for, empty when not said
    qint64 pid = 0;     // "pid": its process
    static RunningInstance fromJson(const Json& j);
};

// What this process answers to the probe ("window", "owner", "pid"); set once at start-up.
void setInstanceDescription(bool window, const QString& owner);
Json instanceDescription();

// The desktop program's process number in the data folder ("vellmora.pid"), for
// "vellmora --quit": written once the desktop program runs, removed when it ends.
QString desktopPidPath();

// The single-instance probe: asks a program already serving on this machine's loopback
// address to show its window. An answer only for status 200; any failure (nothing
// listening, time-out, TLS error, other status) means no other instance.
QCoro::Task<std::optional<RunningInstance>> probeRunningInstance(int port, ProbeLimits limits = {});
QCoro::Task<bool> showExistingInstance(int port, ProbeLimits limits = {});

} // namespace Core
