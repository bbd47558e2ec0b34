#pragma once
// The PC's commands to a paired phone: POST /api/vellmora/v1/command on the phone's own
// server, over a connection pinned to the phone's certificate.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>

namespace Pc {

inline constexpr std::chrono::milliseconds COMMAND_CONNECT_TIMEOUT{4000};
inline constexpr std::chrono::milliseconds REFRESH_CONNECT_TIMEOUT{3000};
// Once connected, a phone that sends nothing for this long has not taken the command.
inline constexpr std::chrono::milliseconds COMMAND_INACTIVITY_LIMIT{30000};

struct PhoneCommand {
    QString kind;      // a BackupKind name, "restore" or "refresh"
    Core::Json pcInfo; // this PC's descriptor
    QString token;     // the phone's pairing token
};

// Sends the command over HTTPS to the phone at the address and port it was last seen at,
// and returns the answer's HTTP status (200: accepted). The answer's body is discarded.
// Throws Core::Transfer::ConnectionError when the phone cannot be reached, stays silent
// past a limit or presents another certificate, and Core::VellmoraError when the phone has
// no known address.
QCoro::Task<int> sendPhoneCommand(Core::Identity::DeviceInfo phone, PhoneCommand command,
                                  std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds inactivityLimit = COMMAND_INACTIVITY_LIMIT);

} // namespace Pc
