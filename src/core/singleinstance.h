#pragma once
#include <qcoro/qcorotask.h>

#include <chrono>

namespace Core {

// Limits of the probe. The connection (TCP and TLS) must be made within `connect`; a
// running instance busy with other work may then take up to `answer` to reply, so that
// it is not mistaken for none. Tests shorten them.
struct ProbeLimits {
    std::chrono::milliseconds connect{800};
    std::chrono::milliseconds answer{5000};
};

// The single-instance probe: asks a program already serving on this machine's loopback
// address to show its window. True only when it answered 200; any failure (nothing
// listening, time-out, TLS error, other status) means no other instance.
QCoro::Task<bool> showExistingInstance(int port, ProbeLimits limits = {});

} // namespace Core
