#pragma once
// A paired peer as both sides store it: the PC keeps its phones, the phone its PCs,
// with the same JSON form. The token is a secret: never log it.
#include "core/isodatetime.h"
#include "core/jsonutil.h"

#include <QString>
#include <QStringList>

namespace Core::Records {

struct PairedDevice {
    QString fingerprint;
    QString alias;
    QString token;
    QStringList ips;
    IsoDateTime pairedAt;

    // Throws VellmoraError when "fingerprint", "alias" or "token" is missing or not text,
    // or "ips" is not a list of text. A missing or unreadable "pairedAt" reads as now.
    static PairedDevice fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const PairedDevice&) const = default;
};

} // namespace Core::Records
