#pragma once
#include <qcoro/qcorotask.h>

namespace Core {

// The single-instance probe: asks a program already serving on this machine's loopback
// address to show its window. True only when it answered 200; any failure (nothing
// listening, time-out, TLS error, other status) means no other instance.
QCoro::Task<bool> showExistingInstance(int port);

} // namespace Core
