/*
 * Ties a search row to a message list and keeps both in step. Typed text goes through find, which
 * rebuilds the results and returns to the first one; the arrows and Return go through go, which
 * moves within those results. Both hand the query and the current position to the list, refresh
 * the row through showState and scroll last. A new message source runs the same search without
 * scrolling, and m_stack swaps the list for a notice when there are no messages.
 */
#include "pc/ui/chatthread/chatthread.h"

#include "core/translations.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/ui/chatthread/chatsearch.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

// A magnifying glass: the icon set has none.
QIcon searchIcon(const QColor& colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(20, 20), 12, 12);
    p.drawLine(QPointF(29, 29), QPointF(41, 41));
    return QIcon(pixmap);
}

QToolButton* iconButton(const QString& icon)
{
    auto* b = new QToolButton;
    b->setIcon(Icons::icon(icon, Theme::onSurfaceVariant()));
    b->setAutoRaise(true);
    // Clicking an arrow leaves the keyboard focus in the search field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ChatThread::ChatThread(QList<WhatsApp::WaMessage> messages, bool group, MediaLookup mediaFor, QWidget* parent)
    : ChatThread(threadMessagesOf(std::move(messages)), group, std::move(mediaFor), parent)
{}

// The widgets start without a parent; the layouts and the stack below adopt them, so Qt deletes
// them with the thread.
ChatThread::ChatThread(ThreadMessagesPtr messages, bool group, MediaLookup mediaFor, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit), m_clear(iconButton(u"close"_s)), m_counter(new QLabel),
      m_older(iconButton(u"keyboard_arrow_up"_s)), m_newer(iconButton(u"keyboard_arrow_down"_s)),
      m_stack(new QStackedWidget), m_list(new ChatListView(group, std::move(mediaFor))), m_empty(new QLabel)
{
    m_field->addAction(searchIcon(Theme::onSurfaceVariant()), QLineEdit::LeadingPosition);
    m_counter->setTextFormat(Qt::PlainText);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    setRole(m_empty, "muted");

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(m_field, 1);
    row->addWidget(m_clear);
    row->addWidget(m_counter);
    row->addWidget(m_older);
    row->addWidget(m_newer);

    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addLayout(row);
    v->addWidget(m_stack, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this] { find(true); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Results run from newest to oldest, so a higher index is an older message.
        go(m_current + 1);
        m_field->setFocus();
    });
    connect(m_clear, &QToolButton::clicked, this, &ChatThread::clearSearch);
    connect(m_older, &QToolButton::clicked, this, [this] { go(m_current + 1); });
    connect(m_newer, &QToolButton::clicked, this, [this] { go(m_current - 1); });
    connect(&Core::Language::instance(), &Core::Language::changed, this, &ChatThread::retranslate);

    // Runs while m_messages is still null, which works because showState reads just the field and
    // the results. setSource then fills the list and searches.
    retranslate();
    setSource(std::move(messages));
}

ChatThread::~ChatThread() = default;

void ChatThread::setMessages(QList<WhatsApp::WaMessage> messages)
{
    setSource(threadMessagesOf(std::move(messages)));
}

void ChatThread::setSource(ThreadMessagesPtr messages)
{
    // A null source becomes an empty list, so find and messageCount can dereference m_messages
    // unchecked.
    m_messages = messages ? std::move(messages) : threadMessagesOf({});
    m_list->setMessages(m_messages);
    m_stack->setCurrentWidget(m_messages->count() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
    find(false);
}

int ChatThread::messageCount() const
{
    return m_messages->count();
}

void ChatThread::setFileOpener(std::function<void(const QString&)> open)
{
    m_list->setFileOpener(std::move(open));
}

void ChatThread::find(bool jump)
{
    m_query = ChatSearch::normalizedQuery(m_field->text());
    m_results = ChatSearch::findMatches(*m_messages, m_query);
    // Back to the newest match, also when a new filter leaves the query as it was.
    m_current = 0;
    m_list->setSearch(m_query, m_results.isEmpty() ? -1 : m_results.first());
    showState();
    if (jump && !m_results.isEmpty())
        m_list->scrollToPosition(m_results.first());
}

void ChatThread::go(int k)
{
    const int n = int(m_results.size());
    if (n == 0)
        return;
    // Wraps both ways, as % keeps the sign in C++: with n = 5, k = -1 gives (-1 + 5) % 5 = 4 and k
    // = 5 gives 0.
    m_current = ((k % n) + n) % n;
    m_list->setSearch(m_query, m_results[m_current]);
    showState();
    m_list->scrollToPosition(m_results[m_current]);
}

void ChatThread::clearSearch()
{
    {
        // clear would emit textChanged and run find(true) as well; blocked, the search runs once,
        // below.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    find(false);
}

void ChatThread::showState()
{
    // Tests the raw text, not the query: spaces alone normalize to an empty query, yet still show
    // the row's buttons and the no-result text.
    const bool searching = !m_field->text().isEmpty();
    const bool found = !m_results.isEmpty();
    m_clear->setVisible(searching);
    m_counter->setVisible(searching);
    m_older->setVisible(searching);
    m_newer->setVisible(searching);
    m_older->setEnabled(found);
    m_newer->setEnabled(found);
    m_counter->setText(found ? Core::tr(u"{a} di {b} messaggi"_s, m_current + 1, int(m_results.size()))
                             : Core::tr(u"Nessun risultato"_s));
}

void ChatThread::retranslate()
{
    m_field->setPlaceholderText(Core::tr(u"Cerca in questa chat"_s));
    m_clear->setToolTip(Core::tr(u"Cancella"_s));
    m_older->setToolTip(Core::tr(u"Risultato precedente (più vecchio)"_s));
    m_newer->setToolTip(Core::tr(u"Risultato successivo (più recente)"_s));
    m_empty->setText(Core::tr(u"Nessun messaggio (con questi filtri)."_s));
    showState();
    m_list->relayout();
}

} // namespace Pc::Ui
