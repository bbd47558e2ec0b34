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
    // Blanks and line breaks inside the text are ignored (a link pasted broken over lines).
    static std::optional<PairLink> fromUri(const QString& text);
    // True for the start of a pairing link that lacks some of its keys: what is left when a
    // shell ends the command at the first unquoted "&".
    static bool looksCut(const QString& text);

    bool operator==(const PairLink&) const = default;
};

} // namespace Core::Transfer
