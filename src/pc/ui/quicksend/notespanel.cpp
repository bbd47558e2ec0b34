/*
 * Builds the notes card and runs its sending. A click on the send button starts sendTyped(), which
 * hands the trimmed text to the action from setSendAction() and waits for its answer. m_sending
 * marks that wait, and updateButton() derives the button and the spinner from it and from the
 * action. setNotes() rebuilds only the list at the bottom, so the field above keeps its text.
 */
#include "pc/ui/quicksend/notespanel.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/screens/quicksendtexts.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int MIN_LINES = 2;
constexpr int MAX_LINES = 6;

QToolButton* iconButton(const QString& icon, const QString& toolTip)
{
    auto* b = new QToolButton;
    b->setProperty("kind", u"icon"_s);
    b->setIcon(Icons::icon(icon, Theme::onSurfaceVariant(), 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(toolTip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

NotesPanel::NotesPanel(const QString& buttonLabel, std::function<void(const QString&)> showMessage, QWidget* parent)
    : QFrame(parent), m_showMessage(std::move(showMessage))
{
    QVBoxLayout* v = dressAsCard(this);
    auto* fieldRow = new QHBoxLayout;
    m_field = new QPlainTextEdit;
    m_field->setPlaceholderText(Core::tr(u"Scrivi o incolla un testo, un link, un indirizzo…"_s));
    m_field->setTabChangesFocus(true);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { fitField(); });
    fieldRow->addWidget(m_field, 1);
    auto* paste = iconButton(u"content_paste"_s, Core::tr(u"Incolla"_s));
    connect(paste, &QToolButton::clicked, this, [this] {
        // The clipboard may hold no text, an image for instance, and then the field stays as it
        // is. Otherwise setPlainText() replaces the whole content instead of inserting at the
        // cursor.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data && data->hasText())
            m_field->setPlainText(data->text());
    });
    fieldRow->addWidget(paste, 0, Qt::AlignBottom);
    v->addLayout(fieldRow);

    auto* buttonRow = new QHBoxLayout;
    m_send = button(buttonLabel, "filled", u"send"_s);
    connect(m_send, &QPushButton::clicked, this, [this] { Core::runDetached(sendTyped(), u"Nota"_s); });
    buttonRow->addWidget(m_send);
    m_spinner = smallSpinner();
    m_spinner->hide();
    buttonRow->addWidget(m_spinner);
    buttonRow->addStretch(1);
    v->addLayout(buttonRow);

    m_error = label(QString());
    m_error->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    m_error->hide();
    v->addWidget(m_error);

    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    v->addLayout(m_list);
    fitField();
    // No action is set yet, so the button starts disabled.
    updateButton();
}

void NotesPanel::setSendAction(SendAction action)
{
    m_action = std::move(action);
    updateButton();
}

// An action set or removed during a send also ends up here; the spinner still stays until
// sendTyped() resets m_sending.
void NotesPanel::updateButton()
{
    m_send->setVisible(!m_sending);
    m_spinner->setVisible(m_sending);
    m_send->setEnabled(m_action && !m_sending);
}

void NotesPanel::fitField()
{
    const QFontMetrics metrics(m_field->font());
    int lines = 0;
    // A block is one paragraph, and its layout tells how many lines it wraps to. One not laid out
    // yet reports 0 and counts as 1.
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // Three paragraphs, one of them wrapped to two lines, give 4. An empty field gives 1, raised
    // to 2; twenty lines stop at 6 and the field scrolls.
    lines = qBound(MIN_LINES, lines, MAX_LINES);
    const int frame = 2 * m_field->frameWidth() + int(2 * m_field->document()->documentMargin());
    m_field->setFixedHeight(lines * metrics.lineSpacing() + frame + 4);
}

QCoro::Task<> NotesPanel::sendTyped()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || !m_action || m_sending)
        co_return;
    // Set before the wait, so that a second start returns at the check above while the first is
    // still running.
    m_sending = true;
    m_error->hide();
    updateButton();
    // The panel can be deleted during the wait, for instance when the page is rebuilt. This
    // pointer lives in the coroutine and turns null then, so no member may be used after the wait
    // before it is checked.
    QPointer<NotesPanel> self(this);
    const std::optional<QString> failure = co_await m_action(text);
    if (!self)
        co_return;
    m_sending = false;
    updateButton();
    m_error->setText(failure.value_or(QString()));
    m_error->setVisible(failure.has_value());
    // After a failure the text stays in the field, ready to be sent again.
    if (!failure)
        m_field->clear();
}

void NotesPanel::setNotes(const QList<SharedNote>& notes)
{
    clearLayout(m_list);
    for (const SharedNote& note : notes) {
        // A divider goes before each note, the first included, which sets the list off from the
        // field above.
        m_list->addWidget(horizontalDivider());
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(iconLabel(note.outgoing ? u"north_east"_s : u"south_west"_s,
                                 note.outgoing ? Theme::primary() : Theme::green(), 20),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(Screens::noteHeading(note), "small"));
        auto* body = label(note.text); // plain text: it may come from the phone
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(body);
        row->addLayout(texts, 1);
        auto* copy = iconButton(u"content_copy"_s, Core::tr(u"Copia"_s));
        // The slot needs its own copy: `note` refers into the caller's list, which need not last
        // until the click.
        const QString text = note.text;
        connect(copy, &QToolButton::clicked, this, [this, text] {
            QApplication::clipboard()->setText(text);
            if (m_showMessage)
                m_showMessage(Core::tr(u"Copiato: ora puoi incollarlo dove vuoi."_s));
        });
        row->addWidget(copy, 0, Qt::AlignTop);
        m_list->addLayout(row);
    }
}

} // namespace Pc::Ui
