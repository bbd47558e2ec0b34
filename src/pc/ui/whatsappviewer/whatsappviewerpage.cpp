#include "pc/ui/whatsappviewer/whatsappviewerpage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/secret/secretstore.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/homecontext.h"
#include "pc/ui/icons.h"
#include "pc/ui/qvchatscreens/exportdialog.h"
#include "pc/ui/theme.h"
#include "pc/ui/whatsappviewer/chatlistmodel.h"
#include "pc/ui/whatsappviewer/wakeyform.h"
#include "pc/ui/widgets.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::ChatKind;

namespace Pc::Ui {
namespace {

// The state reports progress as a fraction, while the bar counts in whole steps: 0.25 becomes 250
// of 1000.
constexpr int PROGRESS_STEPS = 1000;

QToolButton* iconButton(const QString& icon, const QString& tooltip)
{
    auto* b = new QToolButton;
    b->setProperty("kind", u"icon"_s);
    b->setIcon(Icons::icon(icon, Theme::onSurfaceVariant(), 22));
    b->setToolTip(tooltip);
    return b;
}

// Text for the date button. Only the first ten characters of each formatted day are kept, and the
// last day of the range is named as it is, not the day after.
QString rangeText(const std::optional<Messages::DateRange>& range)
{
    if (!range)
        return Core::tr(u"Tutte le date"_s);
    return fmtChatDate(range->start.startOfDay()).left(10) + u" – "_s + fmtChatDate(range->end.startOfDay()).left(10);
}

} // namespace

// The order matters: redraw() uses the widgets without null checks, so build() comes first, and
// the signals are connected before start() runs, so that no change it reports is missed. The state
// is a child of the page.
WhatsAppViewerPage::WhatsAppViewerPage(Screens::WhatsAppViewerInputs inputs, std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_state(new Screens::WhatsAppViewerState(std::move(inputs), this)), m_back(std::move(back))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    build();
    connect(m_state, &Screens::WhatsAppViewerState::changed, this, &WhatsAppViewerPage::redraw);
    connect(m_state, &Screens::WhatsAppViewerState::chatChanged, this, &WhatsAppViewerPage::showThread);
    redraw();
    Core::runDetached(m_state->start(), u"Apertura delle chat di WhatsApp"_s);
}

WhatsAppViewerPage* WhatsAppViewerPage::fromContext(HomeContext& context)
{
    HomeController* controller = &context.controller;
    const auto* settings = controller->settings();
    const QStringList phones = controller->phones().names();
    QString root = Settings::PcSettings::defaultBackupFolder();
    if (settings)
        root = settings->backupFolder.value_or(root);
    Screens::WhatsAppViewerInputs inputs{controller->backupDir().value_or(root),
                                         phones,
                                         [controller] { return controller->settings(); },
                                         [controller](QString phone, QString stored) {
                                             return controller->phones().setWhatsAppKey(std::move(phone),
                                                                                        std::move(stored));
                                         },
                                         [controller] { return controller->phones().forgetWhatsAppKeys(); },
                                         std::shared_ptr<Secret::SecretStore>(Secret::SecretStore::system()),
                                         {}};
    auto* navigation = &context.navigation;
    return new WhatsAppViewerPage(std::move(inputs), [navigation] { navigation->closeSubPage(); });
}

// The timer stops first, so that no delayed query reaches a closed state, and the thread goes
// before the state closes, because it asks the state for media. The state object itself is freed
// later, with the page's other children.
WhatsAppViewerPage::~WhatsAppViewerPage()
{
    m_queryTimer->stop();
    delete m_thread;
    m_state->close();
}

void WhatsAppViewerPage::refresh(HomeChanges what)
{
    // What the user holds lives in the state: a new language redraws the widgets around it.
    if (what & HomeChange::Language) {
        // build() leaves the page without a thread, and redraw() never makes one, so the selected
        // chat has to be shown again explicitly.
        build();
        showThread();
    }
    // The settings may have gained or lost the key.
    redraw();
}

void WhatsAppViewerPage::build()
{
    const QString query = m_search ? m_search->text() : QString();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(12);
    m_thread = nullptr;
    m_threadChat.reset();
    m_listIds.clear();
    m_listArchive = nullptr;
    v->addWidget(buildTopRow());
    v->addWidget(buildVersionRow());
    m_keyNote = label({}, "muted");
    m_keyNote->setWordWrap(true);
    v->addWidget(m_keyNote);
    v->addWidget(buildControls());
    v->addWidget(buildBody(), 1);
    if (m_content) {
        layout()->replaceWidget(m_content, content);
        delete m_content;
    } else {
        layout()->addWidget(content);
    }
    m_content = content;
    const QSignalBlocker quiet(m_search);
    m_search->setText(query);
}

QWidget* WhatsAppViewerPage::buildTopRow()
{
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = iconButton(u"arrow_back"_s, Core::tr(u"Indietro"_s));
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_back)
            m_back();
    });
    row->addWidget(back);
    row->addWidget(label(Core::tr(u"Chat di WhatsApp"_s), "heading"));
    row->addStretch(1);
    m_forget = button(Core::tr(u"Dimentica la chiave"_s), "outlined", u"key"_s);
    connect(m_forget, &QPushButton::clicked, this,
            [this] { Core::runDetached(m_state->forgetKey(), u"Chiave di WhatsApp dimenticata"_s); });
    row->addWidget(m_forget);
    return top;
}

QWidget* WhatsAppViewerPage::buildVersionRow()
{
    // A row of its own: beside the title and the forget button the label lost its date.
    auto* versions = new QWidget;
    auto* row = new QHBoxLayout(versions);
    row->setContentsMargins(0, 0, 0, 0);
    m_versions = new QComboBox;
    // As wide as its longest label (the date is what tells the versions apart), within reason.
    m_versions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_versions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_versions->setMaximumWidth(640);
    // The open list marks the current version in colours of its own: with the window's style
    // sheet it was drawn white on white, a blank line.
    m_versions->view()->setStyleSheet(u"QAbstractItemView { selection-background-color: %1; selection-color: %2; }"_s
                                          .arg(Theme::secondaryContainer().name(), Theme::onPrimaryContainer().name()));
    connect(m_versions, &QComboBox::activated, this,
            [this](int index) { Core::runDetached(m_state->open(index), u"Apertura delle chat di WhatsApp"_s); });
    row->addWidget(m_versions);
    row->addStretch(1);
    return versions;
}

QWidget* WhatsAppViewerPage::buildControls()
{
    m_controls = new QWidget;
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(Core::tr(u"Cerca una chat per nome o numero"_s));
    // 280 wide, or what the hint needs beside the search icon and the clear button.
    m_search->setFixedWidth(qMax(280, m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 80));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(u"search"_s, Theme::onSurfaceVariant(), 20), QLineEdit::LeadingPosition);
    m_queryTimer = new QTimer(m_controls);
    m_queryTimer->setSingleShot(true);
    m_queryTimer->setInterval(QUERY_DELAY_MS);
    connect(m_queryTimer, &QTimer::timeout, this, [this] { m_state->applyQuery(m_search->text()); });
    connect(m_search, &QLineEdit::textChanged, m_queryTimer, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_queryTimer->stop();
        m_state->applyQuery(m_search->text());
    });
    row->addWidget(m_search);
    row->addStretch(1);

    m_export = button(Core::tr(u"Esporta chat protette"_s), "outlined", u"lock"_s);
    connect(m_export, &QPushButton::clicked, this, &WhatsAppViewerPage::openExport);
    row->addWidget(m_export);
    m_dates = button(QString(), "outlined", u"date_range"_s);
    connect(m_dates, &QPushButton::clicked, this, &WhatsAppViewerPage::pickRange);
    row->addWidget(m_dates);
    m_clearDates = iconButton(u"close"_s, Core::tr(u"Tutte le date"_s));
    connect(m_clearDates, &QToolButton::clicked, this, [this] { m_state->setRange(std::nullopt); });
    row->addWidget(m_clearDates);

    return m_controls;
}

QWidget* WhatsAppViewerPage::buildKinds()
{
    auto* kinds = new QWidget;
    auto* row = new QHBoxLayout(kinds);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    kinds->setStyleSheet(u"QPushButton { padding: 4px 7px; border: 1px solid %1; border-radius: 14px; "
                         "background: transparent; color: %2; font-weight: 600; }"
                         "QPushButton:checked { background: %3; border-color: %3; color: %4; }"_s
                             .arg(Theme::outlineVariant().name(), Theme::primary().name(),
                                  Theme::secondaryContainer().name(), Theme::onPrimaryContainer().name()));
    m_kinds = new QButtonGroup(kinds);
    m_kinds->setExclusive(true);
    const std::pair<QString, QString> choices[] = {{Core::tr(u"Tutte"_s), QString()},
                                                   {Core::tr(u"Persone"_s), u"person"_s},
                                                   {QString(), u"group"_s}};
    int id = 0;
    for (const auto& [text, icon] : choices) {
        auto* b = new QPushButton(text);
        if (!icon.isEmpty())
            b->setIcon(Icons::icon(icon, Theme::primary(), 16));
        b->setCheckable(true);
        b->setChecked(id == 0);
        b->setCursor(Qt::PointingHandCursor);
        m_kinds->addButton(b, id++);
        row->addWidget(b);
    }
    row->addStretch(1);
    connect(m_kinds, &QButtonGroup::idClicked, this,
            [this](int kind) { m_state->setKind(static_cast<ChatKind>(kind)); });
    return kinds;
}

// Puts a widget somewhat above the middle: one part of the free height goes above it and two
// below, so 300 spare pixels become 100 and 200.
QWidget* WhatsAppViewerPage::centred(QWidget* inner)
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addStretch(1);
    // A wrapped text takes the whole width (its lines are centred), so that its height is right.
    auto* text = qobject_cast<QLabel*>(inner);
    if (text && text->wordWrap()) {
        v->setContentsMargins(80, 0, 80, 0);
        v->addWidget(inner);
    } else {
        v->addWidget(inner, 0, Qt::AlignHCenter);
    }
    v->addStretch(2);
    return page;
}

QWidget* WhatsAppViewerPage::buildBody()
{
    m_body = new QStackedWidget;
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    m_loading = centred(spinner);

    auto* empty = label(
        Core::tr(
            u"Non c'è ancora un backup di WhatsApp leggibile.\n\nSi leggono solo i backup fatti con il \"backup crittografato end-to-end\" e la chiave di 64 cifre. Dopo averlo attivato in WhatsApp, fai un backup in WhatsApp e poi \"Avvia ora il backup di WhatsApp\" qui."_s),
        "muted");
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignCenter);
    m_empty = centred(empty);

    m_keyForm = new WaKeyForm;
    connect(m_keyForm, &WaKeyForm::submitted, this, [this](const QString& text) {
        Core::runDetached(m_state->submitKey(text), u"Apertura delle chat di WhatsApp"_s);
    });
    auto* keyScroll = new QScrollArea;
    keyScroll->setWidgetResizable(true);
    keyScroll->setFrameShape(QFrame::NoFrame);
    keyScroll->setWidget(centred(m_keyForm));
    m_keyPage = keyScroll;

    auto* openingBox = new QWidget;
    auto* ov = new QVBoxLayout(openingBox);
    m_progress = new QProgressBar;
    m_progress->setFixedWidth(320);
    m_progress->setTextVisible(false);
    m_status = label({}, "muted");
    m_status->setAlignment(Qt::AlignCenter);
    ov->addWidget(m_progress, 0, Qt::AlignHCenter);
    ov->addWidget(m_status, 0, Qt::AlignHCenter);
    m_opening = centred(openingBox);

    m_error = label({});
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_errorPage = centred(m_error);

    m_open = new QWidget;
    auto* row = new QHBoxLayout(m_open);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* listColumn = new QWidget;
    listColumn->setFixedWidth(LIST_WIDTH);
    auto* lv = new QVBoxLayout(listColumn);
    lv->setContentsMargins(0, 0, 8, 0);
    lv->setSpacing(8);
    lv->addWidget(buildKinds());
    m_listStack = new QStackedWidget;
    lv->addWidget(m_listStack, 1);
    m_model = new ChatListModel(m_open);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ChatListDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows fit the column (names are cut with an ellipsis): never a sideways scroll bar.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_state->selectChat(m_model->chats().at(index.row()).id);
    });
    m_listStack->addWidget(m_list);
    auto* none = label(Core::tr(u"Nessuna chat trovata."_s), "muted");
    none->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(none);
    row->addWidget(listColumn);
    row->addWidget(verticalDivider());
    auto* threadArea = new QWidget;
    m_threadBox = new QVBoxLayout(threadArea);
    m_threadBox->setContentsMargins(0, 0, 0, 0);
    m_noChat = label(Core::tr(u"Scegli una chat a sinistra."_s), "muted");
    m_noChat->setAlignment(Qt::AlignCenter);
    m_threadBox->addWidget(m_noChat);
    row->addWidget(threadArea, 1);

    for (QWidget* page : {m_loading, m_empty, m_keyPage, m_opening, m_errorPage, m_open})
        m_body->addWidget(page);
    return m_body;
}

void WhatsAppViewerPage::redraw()
{
    const auto& s = *m_state;
    m_forget->setVisible(s.canForgetKey());
    const auto note = s.keyNote();
    m_keyNote->setText(note.value_or(QString()));
    m_keyNote->setVisible(note.has_value());
    m_keyForm->setKeyStoreMissing(s.keyStoreMissing());
    redrawControls();
    if (s.loading()) {
        m_body->setCurrentWidget(m_loading);
    } else if (s.versions().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else if (s.needsKey()) {
        m_keyForm->setError(s.error());
        m_body->setCurrentWidget(m_keyPage);
    } else if (s.status()) {
        m_status->setText(*s.status());
        if (s.progress()) {
            m_progress->setRange(0, PROGRESS_STEPS);
            m_progress->setValue(static_cast<int>(*s.progress() * PROGRESS_STEPS));
        } else {
            m_progress->setRange(0, 0);
        }
        m_body->setCurrentWidget(m_opening);
    } else if (s.error()) {
        m_error->setText(*s.error());
        m_body->setCurrentWidget(m_errorPage);
    } else {
        redrawList();
        m_body->setCurrentWidget(m_open);
    }
    // The typed key stays in the form only while it is asked for.
    if (s.archive())
        m_keyForm->field()->clear();
}

void WhatsAppViewerPage::redrawControls()
{
    const auto& s = *m_state;
    m_versions->setVisible(!s.versions().isEmpty());
    if (m_versions->count() != s.versions().size()) {
        m_versions->clear();
        for (const auto& version : s.versions())
            m_versions->addItem(Screens::versionLabel(version, static_cast<int>(s.inputs().phones.size())));
    }
    m_versions->setCurrentIndex(s.openIndex());
    const bool open = s.archive() != nullptr;
    m_controls->setVisible(open);
    m_dates->setText(rangeText(s.range()));
    m_clearDates->setVisible(open && s.range().has_value());
    m_kinds->button(static_cast<int>(s.kind()))->setChecked(true);
    m_kinds->button(static_cast<int>(ChatKind::Groups))
        ->setText(Core::tr(u"Gruppi ({a})"_s, Screens::groupCount(s.chats())));
}

void WhatsAppViewerPage::redrawList()
{
    const QList<WhatsApp::WaChat> shown = m_state->shownChats();
    QList<qint64> ids;
    ids.reserve(shown.size());
    for (const auto& chat : shown)
        ids.append(chat.id);
    // This runs at each change of the state, so the model gets new rows only when the ids, their
    // order or the archive differ. Selecting another chat then leaves the rows alone. The archive
    // is compared too, since two versions can hold the same ids with other contents; its pointer
    // serves for this comparison only.
    if (ids != m_listIds || m_listArchive != m_state->archive()) {
        m_listIds = ids;
        m_listArchive = m_state->archive();
        m_model->setChats(shown);
    }
    // Passed on even when the rows stay, because the selection can change without them.
    m_model->setSelected(m_state->selected());
    m_listStack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

void WhatsAppViewerPage::showThread()
{
    const auto chat = m_state->selectedChat();
    // For the chat already on screen, for example after a new date range, the widget stays and
    // only receives the new messages.
    if (chat && m_thread && m_threadChat == chat->id) {
        m_thread->setMessages(m_state->messages());
        return;
    }
    // Deleting the widget also takes it out of its layout, and a null pointer does no harm. Both
    // notes are cleared, so that a return without a chat leaves nothing stale behind.
    delete m_thread;
    m_thread = nullptr;
    m_threadChat.reset();
    m_noChat->setVisible(!chat);
    if (!chat)
        return;
    // The thread keeps this callback. The guarded pointer turns null if the state is destroyed,
    // and a late request then gets no media instead of reaching a dead object.
    QPointer<Screens::WhatsAppViewerState> state(m_state);
    m_thread = new ChatThread(m_state->messages(), chat->group, [state](const WhatsApp::WaMessage& message) {
        return state ? state->mediaFor(message) : std::nullopt;
    });
    m_threadChat = chat->id;
    m_threadBox->addWidget(m_thread, 1);
}

void WhatsAppViewerPage::pickRange()
{
    // Without a range the calendar opens on the selected chat's last message, else the newest chat's.
    std::optional<QDate> near;
    if (const auto chat = m_state->selectedChat(); chat && chat->last)
        near = chat->last->date();
    else if (!m_state->chats().isEmpty() && m_state->chats().first().last)
        near = m_state->chats().first().last->date();
    const auto answer = pickDateRange(this, m_state->range(), near);
    if (!answer)
        return;
    m_state->setRange(isAllDates(*answer) ? std::nullopt : answer);
}

void WhatsAppViewerPage::openExport()
{
    // Both are needed: the archive supplies the messages and the version names the phone they came
    // from.
    const auto version = m_state->openVersion();
    if (!m_state->archive() || !version)
        return;
    QPointer<Screens::WhatsAppViewerState> state(m_state);
    // The dialog receives chats() and not shownChats(), so a search or the choice of people or
    // groups does not shorten what it is given. The chat selected here is passed along separately.
    showExportDialog(this, ExportDialogInputs{m_state->archive(), m_state->chats(),
                                              [state](const WhatsApp::WaMessage& message) {
                                                  return state ? state->mediaFor(message) : std::nullopt;
                                              },
                                              version->phone, m_state->selected()});
}

} // namespace Pc::Ui
