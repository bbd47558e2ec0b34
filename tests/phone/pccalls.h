#pragma once
// What a PC sends to a phone's server, for the tests of that server: the PC's own command
// helper, and a plain request through a client pinned to the phone where the status of a
// route is the point. Both wait for their answer and never throw.
#include "core/identity/deviceinfo.h"
#include "phone/pcrequest.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace PcCalls {

// The status the phone answered to the command, -1 when it could not be reached.
int command(const Core::Identity::DeviceInfo& phone, const QString& kind, const Core::Identity::DeviceInfo& pc,
            const QString& token);

// GET without a body, POST with one; status -1 when the exchange failed below HTTP.
Phone::PcAnswer request(const QString& phoneFingerprint, const QUrl& url, const std::optional<QByteArray>& body);

} // namespace PcCalls
