#include "pc/ui/qvchatscreens/protectedviewerpage.h"

#include "core/translations.h"
#include "pc/qvchat/howlongago.h"
#include "pc/qvchat/protectedchatsession.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/icons.h"
#include "pc/ui/qvchatscreens/storedmessages.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

namespace {

constexpr int COLUMN_WIDTH = 620;
constexpr int BUSY_STEPS = 1000;

// A one-line label that ends in an ellipsis when its text does not fit. Plain text only.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const char* role)
    {
        setTextFormat(Qt::PlainText);
        setProperty("role", QString::fromLatin1(role));
        // Ignored lets the layout make the label narrower than its text; otherwise a long chat
        // name would widen the page instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_full and not from the shown text, so a label that grows again gets its lost
    // characters back. Line breaks become spaces to keep it on one line, and the floor of 40
    // pixels keeps a very narrow label from being cut for a width near zero.
    void elide()
    {
        QString line = m_full;
        line.replace(u'\n', u' ');
        setText(fontMetrics().elidedText(line, Qt::ElideRight, qMax(width(), 40)));
    }
    QString m_full;
};

// The text can be selected with the mouse, so a fingerprint can be copied and compared elsewhere.
QLabel* selectableSmall()
{
    auto* l = label({}, "small");
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

// The card that tells how the check went: an icon beside its title, then the details.
QFrame* resultCard(const char* name, const char* tint, const QString& icon, const QColor& colour, QLabel** title,
                   QVBoxLayout** box)
{
    QFrame* frame = card(box, tint);
    frame->setObjectName(QString::fromLatin1(name));
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(icon, colour, 28), 0, Qt::AlignTop);
    *title = label({}, "cardTitle");
    head->addWidget(*title, 1);
    (*box)->addLayout(head);
    return frame;
}

} // namespace

ProtectedViewerPage::ProtectedViewerPage(std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_back(std::move(back)), m_session(new Qvchat::ProtectedChatSession(this))
{
    chooseFile = [](QWidget* owner, bool chat) -> std::optional<QString> {
        const QString file = chat ? QFileDialog::getOpenFileName(owner,
                                                                 Core::tr(u"Scegli la chat del cliente (.qvchat)"_s),
                                                                 {}, u"*.qvchat"_s)
                                  : QFileDialog::getOpenFileName(owner,
                                                                 Core::tr(u"Scegli il report del cliente (.txt)"_s), {},
                                                                 u"*.txt"_s);
        if (file.isEmpty())
            return std::nullopt;
        return file;
    };
    setObjectName(u"page"_s);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);

    auto* top = new QHBoxLayout;
    m_backButton = new QToolButton;
    m_backButton->setProperty("kind", u"icon"_s);
    m_backButton->setIcon(Icons::icon(u"arrow_back"_s, Theme::onSurface()));
    m_backButton->setIconSize(QSize(24, 24));
    connect(m_backButton, &QToolButton::clicked, this, [this] {
        if (m_back)
            m_back();
    });
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new ElidedLabel("heading");
    m_title = title;
    m_summary = label({}, "small");
    m_summary->setObjectName(u"summary"_s);
    m_summary->hide();
    titles->addWidget(m_title);
    titles->addWidget(m_summary);
    top->addWidget(m_backButton, 0, Qt::AlignTop);
    top->addLayout(titles, 1);
    v->addLayout(top);

    m_views = new QStackedWidget;
    m_views->addWidget(buildChooser());
    m_chatArea = new QWidget;
    auto* chatBox = new QVBoxLayout(m_chatArea);
    chatBox->setContentsMargins(0, 0, 0, 0);
    m_views->addWidget(m_chatArea);
    v->addWidget(m_views, 1);

    connect(m_session, &Qvchat::ProtectedChatSession::changed, this, &ProtectedViewerPage::redraw);
    retranslate();
}

ProtectedViewerPage::~ProtectedViewerPage() = default;

// Builds one file card inside the given layout and returns the parts that change later. The title
// and the button get their texts in retranslate, the file name in redraw. The braces fill FileRow
// in the order of its fields.
ProtectedViewerPage::FileRow ProtectedViewerPage::fileRow(const QString& icon, QWidget* parent, QLayout* into)
{
    QVBoxLayout* box = nullptr;
    QFrame* frame = card(&box, nullptr, parent);
    auto* row = new QHBoxLayout;
    box->addLayout(row);
    row->addWidget(iconTile(icon, Theme::primary()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    FileRow r{label({}, "cardTitle"), label({}, "muted"), button({}, "outlined")};
    r.name->setWordWrap(true);
    texts->addWidget(r.title);
    texts->addWidget(r.name);
    row->addLayout(texts, 1);
    row->addWidget(r.load, 0, Qt::AlignVCenter);
    into->addWidget(frame);
    return r;
}

QWidget* ProtectedViewerPage::buildChooser()
{
    m_chooser = new QScrollArea;
    m_chooser->setWidgetResizable(true);
    auto* outer = new QWidget;
    outer->setObjectName(u"page"_s);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(8, 8, 8, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(COLUMN_WIDTH);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);

    m_intro = label({});
    v->addWidget(m_intro);
    m_chatRow = fileRow(u"chat"_s, column, v);
    m_chatRow.load->setObjectName(u"loadChat"_s);
    m_reportRow = fileRow(u"description"_s, column, v);
    m_reportRow.load->setObjectName(u"loadReport"_s);
    connect(m_chatRow.load, &QPushButton::clicked, this, [this] { pick(true); });
    connect(m_reportRow.load, &QPushButton::clicked, this, [this] { pick(false); });

    QVBoxLayout* mismatch = nullptr;
    m_mismatchCard = resultCard("mismatchCard", "error", u"error"_s, Theme::error(), &m_mismatchTitle, &mismatch);
    m_mismatchText = label({});
    m_mismatchPrints = selectableSmall();
    m_mismatchPrints->setObjectName(u"mismatchPrints"_s);
    m_mismatchPrints->setWordWrap(false); // each fingerprint whole on a line of its own
    mismatch->addWidget(m_mismatchText);
    mismatch->addWidget(m_mismatchPrints);
    v->addWidget(m_mismatchCard);

    m_busyBar = new QProgressBar;
    m_busyBar->setObjectName(u"busy"_s);
    m_busyBar->setTextVisible(false);
    v->addWidget(m_busyBar);
    m_verify = button({}, "filled", u"check_circle"_s);
    m_verify->setObjectName(u"verify"_s);
    connect(m_verify, &QPushButton::clicked, m_session, &Qvchat::ProtectedChatSession::verify);
    v->addWidget(m_verify, 0, Qt::AlignLeft);

    QVBoxLayout* verified = nullptr;
    m_verifiedCard = resultCard("verifiedCard", "green", u"check_circle"_s, Theme::green(), &m_verifiedTitle, &verified);
    m_verifiedPrint = selectableSmall();
    m_verifiedPrint->setObjectName(u"verifiedPrint"_s);
    verified->addWidget(m_verifiedPrint);
    v->addWidget(m_verifiedCard);

    m_passwordBox = new QWidget;
    auto* pv = new QVBoxLayout(m_passwordBox);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(6);
    m_passwordPrompt = label({});
    m_passwordLabel = label({});
    m_password = new QLineEdit;
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_session->busy())
            m_session->open(m_password->text());
    });
    m_open = button({}, "filled", u"lock_open"_s);
    m_open->setObjectName(u"open"_s);
    connect(m_open, &QPushButton::clicked, this, [this] { m_session->open(m_password->text()); });
    pv->addWidget(m_passwordPrompt);
    pv->addWidget(m_passwordLabel);
    pv->addWidget(m_password);
    m_openBusy = new QProgressBar;
    m_openBusy->setObjectName(u"opening"_s);
    m_openBusy->setTextVisible(false);
    m_openBusy->setRange(0, 0);
    pv->addWidget(m_open, 0, Qt::AlignLeft);
    pv->addWidget(m_openBusy);
    v->addWidget(m_passwordBox);

    m_error = label({});
    m_error->setObjectName(u"error"_s);
    m_error->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    v->addWidget(m_error);
    v->addStretch(1);
    m_chooser->setWidget(outer);
    return m_chooser;
}

void ProtectedViewerPage::refresh(HomeChanges what)
{
    // The page holds its own state; only the language concerns it.
    if (what & HomeChange::Language)
        retranslate();
}

// Does nothing while the session is busy, so the files are not swapped under a running check. A
// cancelled dialog leaves the earlier choice as it was. The rows change only through the session's
// signal, not here.
void ProtectedViewerPage::pick(bool chat)
{
    if (!chooseFile || m_session->busy())
        return;
    const std::optional<QString> file = chooseFile(this, chat);
    if (!file)
        return;
    if (chat)
        m_session->setChatFile(*file);
    else
        m_session->setReportFile(*file);
}

// Sets the texts that depend on the language alone and leaves those that also depend on the
// session to the redraw at the end. It can run at any time after the constructor has built the
// widgets.
void ProtectedViewerPage::retranslate()
{
    m_backButton->setToolTip(Core::tr(u"Indietro"_s));
    m_intro->setText(Core::tr(
        u"Carica i due file che ti ha mandato il cliente: la chat e il suo report. Vellmora+ controlla che l'impronta SHA-256 coincida, cioè che la chat non sia stata modificata dopo l'esportazione."_s));
    m_chatRow.title->setText(Core::tr(u"Chat del cliente (.qvchat)"_s));
    m_chatRow.load->setText(Core::tr(u"Carica chat del cliente"_s));
    m_reportRow.title->setText(Core::tr(u"Report del cliente (.txt)"_s));
    m_reportRow.load->setText(Core::tr(u"Carica report del cliente"_s));
    m_mismatchTitle->setText(Core::tr(u"Impronta diversa: la chat non corrisponde al report"_s));
    m_mismatchText->setText(Core::tr(
        u"Il file potrebbe essere stato modificato, oppure i due file non sono della stessa esportazione. Chiedi al cliente di mandarli di nuovo."_s));
    m_verify->setText(Core::tr(u"Verifica"_s));
    m_verifiedTitle->setText(Core::tr(u"Impronta verificata: la chat corrisponde al report"_s));
    m_passwordPrompt->setText(Core::tr(u"Inserisci la password che ti ha dato il cliente."_s));
    m_passwordLabel->setText(Core::tr(u"Password"_s));
    m_open->setText(Core::tr(u"Apri"_s));
    redraw();
}

void ProtectedViewerPage::redraw()
{
    const Qvchat::ProtectedChatSession& s = *m_session;
    if (s.content() && !m_thread)
        showChat();
    const auto& content = s.content();
    auto* title = static_cast<ElidedLabel*>(m_title);
    title->setFullText(content ? content->name : Core::tr(u"Apri chat del cliente"_s));
    if (content) {
        QString summary = Core::tr(u"Esportata il {a} ({c}) · {b} messaggi"_s, fmtChatDate(content->exportedAt),
                                   content->messages.size(), Qvchat::howLongAgo(content->exportedAt));
        if (content->phone)
            summary += u" · "_s + *content->phone;
        m_summary->setText(summary);
    }
    m_summary->setVisible(content.has_value());
    m_views->setCurrentIndex(content ? 1 : 0);
    if (content)
        return;

    const QString notYet = Core::tr(u"Non ancora caricato"_s);
    m_chatRow.name->setText(s.chatFile() ? QFileInfo(*s.chatFile()).fileName() : notYet);
    m_reportRow.name->setText(s.reportFile() ? QFileInfo(*s.reportFile()).fileName() : notYet);
    m_chatRow.load->setEnabled(!s.busy());
    m_reportRow.load->setEnabled(!s.busy());

    const bool mismatch = s.mismatch().has_value();
    const bool verified = s.verifiedFingerprint().has_value();
    m_mismatchCard->setVisible(mismatch);
    if (mismatch)
        // Under its label: with the label before it the first line was wider than the card.
        m_mismatchPrints->setText(Core::tr(u"Impronta nel report: {a}"_s, u'\n' + s.mismatch()->first).trimmed() + u'\n'
                                  + Core::tr(u"Impronta del file: {a}"_s, u'\n' + s.mismatch()->second).trimmed());
    m_verify->setVisible(!mismatch && !verified && !s.busy());
    m_verify->setEnabled(s.canVerify());
    m_busyBar->setVisible(!mismatch && !verified && s.busy());
    if (const auto fraction = s.hashProgress()) {
        m_busyBar->setRange(0, BUSY_STEPS);
        m_busyBar->setValue(qRound(*fraction * BUSY_STEPS));
    } else {
        m_busyBar->setRange(0, 0);
    }
    m_verifiedCard->setVisible(verified);
    const bool passwordWasShown = m_passwordBox->isVisibleTo(this);
    m_passwordBox->setVisible(verified);
    m_open->setVisible(!s.busy());
    m_openBusy->setVisible(s.busy());
    m_password->setEnabled(!s.busy());
    if (verified) {
        m_verifiedPrint->setText(u"SHA-256 "_s + *s.verifiedFingerprint());
        if (!passwordWasShown)
            m_password->setFocus();
    } else {
        m_password->clear();
    }
    m_error->setText(s.error());
    m_error->setVisible(!s.error().isEmpty());
}

void ProtectedViewerPage::showChat()
{
    const Qvchat::QvchatContent& content = *m_session->content();
    m_password->clear();
    const QHash<qint64, QString> media = content.media;
    m_thread = new ChatThread(threadMessagesOf(content.messages), content.group,
                              [media](const WhatsApp::WaMessage& m) -> std::optional<QString> {
                                  const auto it = media.constFind(m.id);
                                  if (it == media.constEnd())
                                      return std::nullopt;
                                  return *it;
                              });
    m_chatArea->layout()->addWidget(m_thread);
}

} // namespace Pc::Ui
