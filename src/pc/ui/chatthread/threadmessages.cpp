/*
 * Wraps a whole list as the row-by-row source the thread reads, shared through a pointer to const.
 */
#include "pc/ui/chatthread/threadmessages.h"

namespace Pc::Ui {
namespace {

class ListMessages : public ThreadMessages {
public:
    explicit ListMessages(QList<WhatsApp::WaMessage> messages) : m_messages(std::move(messages)) {}
    int count() const override { return int(m_messages.size()); }
    WhatsApp::WaMessage at(int row) const override { return m_messages[row]; }
    // Reads the date alone, sparing the message copy that the base version makes through at.
    QDateTime dateAt(int row) const override { return m_messages[row].date; }

private:
    QList<WhatsApp::WaMessage> m_messages;
};

} // namespace

ThreadMessagesPtr threadMessagesOf(QList<WhatsApp::WaMessage> messages)
{
    return std::make_shared<ListMessages>(std::move(messages));
}

} // namespace Pc::Ui
