#include "pc/ui/chatthread/chatthread.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Pc::Ui {

struct ChatThread::State {
    QList<WhatsApp::WaMessage> messages;
    bool group = false;
    MediaLookup mediaFor;
    QLabel* summary = nullptr;
};

ChatThread::ChatThread(QList<WhatsApp::WaMessage> messages, bool group, MediaLookup mediaFor, QWidget* parent)
    : QWidget(parent)
    , m_state(new State{std::move(messages), group, std::move(mediaFor), nullptr})
{
    auto* v = new QVBoxLayout(this);
    m_state->summary = new QLabel(this);
    m_state->summary->setTextFormat(Qt::PlainText);
    v->addWidget(m_state->summary);
    setMessages(m_state->messages);
}

ChatThread::~ChatThread()
{
    delete m_state;
}

void ChatThread::setMessages(QList<WhatsApp::WaMessage> messages)
{
    m_state->messages = std::move(messages);
    m_state->summary->setText(QString::number(m_state->messages.size()));
}

int ChatThread::messageCount() const
{
    return int(m_state->messages.size());
}

} // namespace Pc::Ui
