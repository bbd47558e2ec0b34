#pragma once
// One message of a protected chat as the export takes it and the reader gives it back
// (field names follow the WhatsApp reader's WaMessage, so that it fills them directly).
#include <QDateTime>
#include <QString>

#include <optional>

namespace Pc::Qvchat {

struct QvchatMessage {
    qint64 id = 0;
    bool fromMe = false;
    QDateTime date; // local time
    QString text;
    int type = 0;
    std::optional<QString> sender;
    // When exporting: WhatsApp's path of the media file. When read back: the entry name.
    std::optional<QString> media;
};

} // namespace Pc::Qvchat

// A long chat's list grows by reallocation in place rather than by moving every message.
Q_DECLARE_TYPEINFO(Pc::Qvchat::QvchatMessage, Q_RELOCATABLE_TYPE);
