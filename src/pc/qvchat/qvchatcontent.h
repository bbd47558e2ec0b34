#pragma once
// The records a protected chat file carries: the chat and its messages as the export
// takes them (field names follow the WhatsApp reader's WaChat and WaMessage, so that
// those fill them directly), what reading a file gives back, and its error.
#include "core/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Pc::Qvchat {

struct QvchatChat {
    qint64 id = 0;
    QString jid;
    QString name;
    std::optional<QDateTime> last;
    qint64 count = 0;
    bool group = false;
};

struct QvchatMessage {
    qint64 id = 0;
    bool fromMe = false;
    QDateTime date;  // local time
    QString text;
    int type = 0;
    std::optional<QString> sender;
    // When exporting: WhatsApp's path of the media file. When read back: the entry name.
    std::optional<QString> media;
};

} // namespace Pc::Qvchat

// A long chat's list grows by reallocation in place rather than by moving every message.
Q_DECLARE_TYPEINFO(Pc::Qvchat::QvchatMessage, Q_RELOCATABLE_TYPE);

namespace Pc::Qvchat {

struct QvchatContent {
    QString name;
    QString jid;
    bool group = false;
    std::optional<QString> phone;
    QDateTime exportedAt;
    QList<QvchatMessage> messages;
    QHash<qint64, QString> media;  // message id -> extracted file
    QByteArray chatJson;           // the "chat.json" entry as stored, only when asked for
};

// A reading failure; the message is already translated and fit to be shown as it is.
class QvchatException : public Core::VellmoraError {
public:
    using Core::VellmoraError::VellmoraError;
};

} // namespace Pc::Qvchat
