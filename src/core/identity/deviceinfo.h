#pragma once
#include "core/jsonutil.h"

#include <QString>
#include <optional>

namespace Core::Identity {

// The descriptor devices exchange (LocalSend v2 device info), plus the peer address as
// seen by the receiving side, which never travels in JSON.
struct DeviceInfo {
    static constexpr int DEFAULT_PORT = 53317;

    QString alias = QStringLiteral("Sconosciuto");
    QString version = QStringLiteral("1.0");
    std::optional<QString> deviceModel;
    QString deviceType = QStringLiteral("desktop");
    QString fingerprint;
    int port = DEFAULT_PORT;
    QString protocol = QStringLiteral("https");
    bool download = false;
    std::optional<QString> address;

    // The eight keys in wire order; deviceModel null when absent.
    Json toJson() const;
    // Missing or null keys take the defaults; "port" may be any number (truncated). A
    // value of the wrong type, or a non-object, throws VellmoraError.
    static DeviceInfo fromJson(const Json& object, std::optional<QString> address);
};

} // namespace Core::Identity
