#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

namespace Pc::WhatsApp {

// One entry of a WhatsApp chat list; WhatsApp's rows for the same person are merged into it.
struct WaChat {
    qint64 id = 0;                 // chat._id of the row with the newest message
    QString jid;                   // the chat's address, anonymous codes mapped to the phone address
    QString name;                  // display name
    std::optional<QDateTime> last; // local time of the newest message; none when unknown
    qint64 count = 0;              // messages over all merged rows
    bool group = false;
};

} // namespace Pc::WhatsApp
