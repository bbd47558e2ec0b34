#pragma once
// The records a protected chat file carries: the chat and its messages as the export
// takes them (field names follow the WhatsApp reader's WaChat and WaMessage, so that
// those fill them directly), what reading a file gives back (its messages in a compact
// store), and its error.
#include "core/errors.h"
#include "pc/qvchat/qvchatmessage.h"
#include "pc/qvchat/qvchatmessagestore.h"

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

struct QvchatContent {
    QString name;
    QString jid;
    bool group = false;
    std::optional<QString> phone;
    QDateTime exportedAt;
    QvchatMessageStore messages;
    QHash<qint64, QString> media; // message id -> extracted file
    QByteArray chatJson;          // the "chat.json" entry as stored, only when asked for
};

// A reading failure; the message is already translated and fit to be shown as it is.
class QvchatException : public Core::VellmoraError {
public:
    using Core::VellmoraError::VellmoraError;
};

} // namespace Pc::Qvchat
