#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

namespace Pc::WhatsApp {

// One WhatsApp message as the chat thread shows it and the protected export stores it.
struct WaMessage {
    qint64 id = 0;
    bool fromMe = false;
    QDateTime date;                // local time
    QString text;                  // empty when the message has none
    int type = 0;                  // WhatsApp's message_type
    std::optional<QString> sender; // display name of the sender of a group message from others
    std::optional<QString> media;  // path relative to the app's media folder, "/" separated

    // A short label for the kind of message ("📷 Foto"...), empty for plain text and unknown kinds.
    QString kindLabel() const { return kindLabelFor(type); }
    static QString kindLabelFor(int type);
};

} // namespace Pc::WhatsApp

// Every member moves by its bytes: a big chat's list grows without moving each message.
Q_DECLARE_TYPEINFO(Pc::WhatsApp::WaMessage, Q_RELOCATABLE_TYPE);
