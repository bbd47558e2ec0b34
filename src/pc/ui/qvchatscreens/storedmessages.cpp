/*
 * Adapts a message store to the row interface that the chat thread reads, and turns a stored entry
 * into a message object when its row is asked for.
 */
#include "pc/ui/qvchatscreens/storedmessages.h"

#include "pc/qvchat/qvchatwhatsapp.h"

namespace Pc::Ui {
namespace {

class StoredMessages : public ThreadMessages {
public:
    explicit StoredMessages(Qvchat::QvchatMessageStore store) : m_store(std::move(store)) {}
    int count() const override { return int(m_store.size()); }
    // Converts again on every call, since nothing is cached here.
    WhatsApp::WaMessage at(int row) const override { return Qvchat::waMessageOf(m_store.at(row)); }
    QDateTime dateAt(int row) const override { return m_store.dateAt(row); }

private:
    Qvchat::QvchatMessageStore m_store;
};

} // namespace

ThreadMessagesPtr threadMessagesOf(const Qvchat::QvchatMessageStore& store)
{
    return std::make_shared<StoredMessages>(store);
}

} // namespace Pc::Ui
