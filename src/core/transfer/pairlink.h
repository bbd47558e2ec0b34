#pragma once
// The pairing link that the PC shows as a QR code and the phone reads back:
// vellmoraplus://pair?n=NAME&f=FINGERPRINT&i=IP,IP&p=PORT&c=CODE
#include <QString>
#include <QStringList>

#include <optional>

namespace Core::Transfer {

struct PairLink {
    QString name;
    QString fingerprint;
    QStringList ips;
    int port = 53317;
    QString code;

    // Form-encoded query (UTF-8 percent-encoding, a blank as "+"), keys in the order n, f, i, p, c.
    QString toUri() const;
    // Reads a scanned link; nullopt when it is not a pairing link or a key is missing or
    // malformed (the text comes from any QR code the phone's camera sees).
    static std::optional<PairLink> fromUri(const QString& text);

    bool operator==(const PairLink&) const = default;
};

} // namespace Core::Transfer
