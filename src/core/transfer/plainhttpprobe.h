#pragma once
// Tells a peer that speaks only unencrypted HTTP on its port (a LocalSend app with
// encryption switched off) from one whose secure handshake failed for another reason. The
// probe asks the public descriptor route in plain HTTP and sends nothing else: no token,
// no file, no name of a file.
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace Core::Transfer {

// True when `host`:`port` answers a plain HTTP request with an HTTP status line within `limit`.
QCoro::Task<bool> answersPlainHttp(QString host, quint16 port, std::chrono::milliseconds limit);

} // namespace Core::Transfer
