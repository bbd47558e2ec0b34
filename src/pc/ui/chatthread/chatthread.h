#pragma once
// One chat's messages as speech bubbles, newest at the bottom, with a search that counts,
// highlights and steps through matches. The WhatsApp viewer, the protected chat viewer and
// the messages viewer show their conversations through it. A new thread is made whenever
// the shown chat changes; setMessages keeps the thread for a new filter of the same chat.
#include "pc/ui/chatthread/threadmessages.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace Pc::Ui {

// The file on the PC that holds a message's media, or none when the message names none.
using MediaLookup = std::function<std::optional<QString>(const WhatsApp::WaMessage&)>;

class ChatListView;

class ChatThread : public QWidget {
    Q_OBJECT
public:
    // messages: oldest first. group: received messages show their sender's name.
    ChatThread(QList<WhatsApp::WaMessage> messages, bool group, MediaLookup mediaFor, QWidget* parent = nullptr);
    ChatThread(ThreadMessagesPtr messages, bool group, MediaLookup mediaFor, QWidget* parent = nullptr);
    ~ChatThread() override;

    // The caller filtered the same chat anew: the search runs again over the new list
    // without moving it.
    void setMessages(QList<WhatsApp::WaMessage> messages);
    void setSource(ThreadMessagesPtr messages);
    int messageCount() const;

    // The search state: positions from the newest message (0 = newest), newest match first,
    // and the index of the current result in them.
    QList<int> results() const { return m_results; }
    int current() const { return m_current; }
    QLineEdit* searchField() const { return m_field; }
    ChatListView* list() const { return m_list; }
    // How a media file is opened; the platform's file opener unless replaced.
    void setFileOpener(std::function<void(const QString&)> open);

private:
    void find(bool jump);
    void go(int k);
    void clearSearch();
    void showState();
    void retranslate();

    ThreadMessagesPtr m_messages;
    QList<int> m_results;
    int m_current = 0;
    QString m_query; // normalized
    QLineEdit* m_field;
    QToolButton* m_clear;
    QLabel* m_counter;
    QToolButton* m_older;
    QToolButton* m_newer;
    QStackedWidget* m_stack;
    ChatListView* m_list;
    QLabel* m_empty;
};

} // namespace Pc::Ui
