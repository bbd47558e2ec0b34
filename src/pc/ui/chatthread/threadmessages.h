#pragma once
// The messages a chat thread shows, read one at a time when a bubble is laid out, searched
// or copied: a list held whole, or a compact store that rebuilds a message only when it is
// read, so a very long chat need not be held as message objects.
#include "pc/whatsapp/wamessage.h"

#include <QList>

#include <memory>

namespace Pc::Ui {

class ThreadMessages {
public:
    virtual ~ThreadMessages() = default;
    virtual int count() const = 0;
    // The message at row, oldest first (0 <= row < count()).
    virtual WhatsApp::WaMessage at(int row) const = 0;
    // Only the date, for the day separators; a store may give it without the text.
    virtual QDateTime dateAt(int row) const { return at(row).date; }
};

using ThreadMessagesPtr = std::shared_ptr<const ThreadMessages>;

// A list held whole.
ThreadMessagesPtr threadMessagesOf(QList<WhatsApp::WaMessage> messages);

} // namespace Pc::Ui
