#pragma once
// One chat's messages as speech bubbles, newest at the bottom, with a search that counts,
// highlights and steps through matches. The WhatsApp viewer, the protected chat viewer and
// the messages viewer show their conversations through it. A new thread is made whenever
// the shown chat changes; setMessages keeps the thread for a new filter of the same chat.
#include "pc/whatsapp/wamessage.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace Pc::Ui {

// The file on the PC that holds a message's media, or none when the message names none.
using MediaLookup = std::function<std::optional<QString>(const WhatsApp::WaMessage&)>;

class ChatThread : public QWidget {
    Q_OBJECT
public:
    // messages: oldest first. group: received messages show their sender's name.
    ChatThread(QList<WhatsApp::WaMessage> messages, bool group, MediaLookup mediaFor, QWidget* parent = nullptr);
    ~ChatThread() override;

    // The caller filtered the same chat anew: the search runs again over the new list
    // without moving it.
    void setMessages(QList<WhatsApp::WaMessage> messages);
    int messageCount() const;

private:
    struct State;
    State* m_state;
};

} // namespace Pc::Ui
