// The view's widgets and their texts; what they do is in messagesview.cpp.
#include "pc/ui/messagesviewer/messagesview.h"

#include "core/translations.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/messagesviewer/messagesdelegates.h"
#include "pc/ui/messagesviewer/messagesrows.h"
#include "pc/ui/messagesviewer/recordlistmodel.h"
#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;

namespace Pc::Ui {

namespace {

constexpr int CONVERSATION_LIST_WIDTH = 280;
constexpr int SEARCH_WIDTH = 300;

// Builds the list view shared by the three panes. A QListView takes ownership of neither its model
// nor its delegate, which is why the callers give both of them the MessagesView as parent.
QListView* listView(QAbstractItemModel* model, QAbstractItemDelegate* delegate, const QString& name)
{
    auto* view = new QListView;
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(delegate);
    // The view asks the delegate for the size of one row and uses it for the others, so a delegate
    // given to this function must paint its rows at one common height.
    view->setUniformItemSizes(true);
    // Rows are laid out in passes of 200 with event handling in between: 1000 records take five
    // passes, and the window keeps answering meanwhile.
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(200);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves reach the list only while a button is held down.
    view->setMouseTracking(true);
    view->setTextElideMode(Qt::ElideRight);
    return view;
}

QLabel* centredText(const QString& text = {})
{
    auto* l = label(text, "muted");
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A list and the text shown in its place when it is empty.
QStackedWidget* listOrText(QWidget* list, QLabel* empty)
{
    // The list is page 0 and the text page 1. A stack starts on the first page added, so the list
    // shows until other code switches it.
    auto* stack = new QStackedWidget;
    stack->addWidget(list);
    stack->addWidget(empty);
    return stack;
}

} // namespace

// m_state is built from m_inputs and not from the parameter, which has been moved from by then;
// m_inputs must therefore stay declared before m_state in the class.
MessagesView::MessagesView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_state(m_inputs.backupRoot, m_inputs.phones)
{
    // Connected before anything is asked of m_state, so that a signal sent already during
    // reloadCopies() at the end finds its slot.
    connect(&m_state, &Screens::MessagesViewerState::copiesListed, this, &MessagesView::showCopies);
    connect(&m_state, &Screens::MessagesViewerState::readStarted, this, &MessagesView::showBody);
    connect(&m_state, &Screens::MessagesViewerState::copyOpened, this, &MessagesView::showCopy);
    connect(&m_state, &Screens::MessagesViewerState::listsReady, this, &MessagesView::showFiltered);
    // Returns an empty path when the user cancels the dialog.
    m_askSavePath = [](QWidget* parent, const QString& title, const QString& proposed) {
        return QFileDialog::getSaveFileName(parent, title, proposed, u"vCard (*.vcf)"_s);
    };
    m_askRange = [](QWidget* parent, const std::optional<DateRange>& current) { return pickDateRange(parent, current); };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 16);
    v->setSpacing(12);
    buildHeader(v);
    buildControls(v);
    m_tabs = new QTabBar;
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    // The tabs start without text, which retranslate() supplies through updateTabLabels(). Their
    // order, SMS, calls, contacts, has to match the order in which the panes are added to m_panes
    // below.
    for (int i = 0; i < 3; ++i)
        m_tabs->addTab(QString());
    // tabBarClicked reports the user's clicks and not setCurrentIndex(), so a tab changed by code
    // is not announced as chosen. A click beside the tabs arrives as -1 and is dropped.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab >= 0)
            emit tabChosen(tab);
    });
    v->addWidget(m_tabs);

    m_body = new QStackedWidget;
    auto* loadingPage = new QWidget;
    auto* loadingBox = new QVBoxLayout(loadingPage);
    m_spinner = new QProgressBar;
    // Equal limits of 0 turn the bar into a busy indicator that moves without a known length.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(160, 6);
    // Stretches of 1 and 2 put the bar above the middle: of 300 spare pixels, 100 go above it and
    // 200 below.
    loadingBox->addStretch(1);
    loadingBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    loadingBox->addStretch(2);
    // insertWidget() appends when the index lies past the end, so the pages must go in by
    // ascending constant, starting from 0, for each constant to remain the index of its page.
    m_body->insertWidget(Loading, loadingPage);
    m_error = centredText();
    m_error->setProperty("role", u"error"_s);
    m_body->insertWidget(Error, m_error);
    m_noCopies = centredText();
    m_body->insertWidget(NoCopies, m_noCopies);
    m_panes = new QStackedWidget;
    m_panes->addWidget(buildSmsPane());
    m_panes->addWidget(buildCallsPane());
    m_panes->addWidget(buildContactsPane());
    m_body->insertWidget(Lists, m_panes);
    v->addWidget(m_body, 1);
    // The panes follow the current tab whether a click or code changed it. Both start at index 0,
    // so they agree before the first change.
    connect(m_tabs, &QTabBar::currentChanged, m_panes, &QStackedWidget::setCurrentIndex);

    // Has to come after the build functions, because it writes into widgets from all of them.
    // Reading the copies comes last, when the whole view is ready to show the result.
    retranslate();
    updateBackupButton();
    setNotice(std::nullopt);
    setPhones(m_inputs.phones);
    reloadCopies();
}

MessagesView::~MessagesView() = default;

// Title and button are created empty, here as in the other build functions; retranslate() fills
// them, so the texts are written in one place for both the start and a language change.
void MessagesView::buildHeader(QVBoxLayout* v)
{
    auto* row = new QHBoxLayout;
    m_title = label(QString(), "title");
    row->addWidget(m_title, 1);
    m_backupButton = button(QString(), "filled");
    connect(m_backupButton, &QPushButton::clicked, this, [this] {
        // One button both starts and stops. The choice is made at the moment of the click from the
        // current backupRunning, and an action that was not supplied makes the click do nothing.
        const auto& action = m_inputs.backupRunning ? m_inputs.stopBackup : m_inputs.startBackup;
        if (action)
            action();
    });
    row->addWidget(m_backupButton, 0, Qt::AlignVCenter);
    v->addLayout(row);
    m_notice = label(QString(), "primaryNote");
    v->addWidget(m_notice);
}

void MessagesView::buildControls(QVBoxLayout* v)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_phoneChoice = new QComboBox;
    m_phoneChoice->setObjectName(u"phones"_s);
    // A hidden widget takes no room in the row, so the copies box stands first until this one is
    // shown.
    m_phoneChoice->hide();
    // activated is sent for the user's choice only, so filling the box or setting its index in
    // code does not choose a phone. The copies box and the sources box rely on the same.
    connect(m_phoneChoice, &QComboBox::activated, &m_state, &Screens::MessagesViewerState::choosePhone);
    row->addWidget(m_phoneChoice);
    m_copyChoice = new QComboBox;
    m_copyChoice->setObjectName(u"copies"_s);
    connect(m_copyChoice, &QComboBox::activated, &m_state, &Screens::MessagesViewerState::chooseCopy);
    row->addWidget(m_copyChoice);
    m_search = new QLineEdit;
    m_search->setObjectName(u"search"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(SEARCH_WIDTH);
    // Unlike activated, textChanged also reports text set by code and the clear button, so the
    // filter follows whatever the field holds.
    connect(m_search, &QLineEdit::textChanged, &m_state, &Screens::MessagesViewerState::setSearch);
    row->addWidget(m_search);
    m_dateButton = button(QString(), "outlined");
    m_dateButton->setObjectName(u"dateRange"_s);
    connect(m_dateButton, &QPushButton::clicked, this, &MessagesView::chooseRange);
    row->addWidget(m_dateButton);
    m_clearRange = button(QString(), "text", u"close"_s);
    m_clearRange->setObjectName(u"clearRange"_s);
    m_clearRange->hide();
    connect(m_clearRange, &QPushButton::clicked, this, [this] { setRange(std::nullopt); });
    row->addWidget(m_clearRange);
    row->addStretch(1);
    v->addLayout(row);
}

// Builds the conversation list at a fixed width with the thread beside it. Both sit in one widget,
// so the "no messages" text replaces the pair and not just the list.
QWidget* MessagesView::buildSmsPane()
{
    m_conversations = new RecordListModel<Conversation>(
        [](const Conversation& c) {
            // Title, body and message count, one per line: title Anna, body Ciao and 12 messages
            // give "Anna", "Ciao" and "12".
            return MessagesRows::conversationTitle(c) + u'\n' + c.first.body + u'\n' + QString::number(c.sms.size());
        },
        this);
    m_conversationList = listView(m_conversations, new ConversationDelegate(this), u"conversations"_s);
    m_conversationList->setFixedWidth(CONVERSATION_LIST_WIDTH);
    // A click or the arrow keys choose; the view's own choice after a new filter does not.
    connect(m_conversationList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // m_followingChoice is the guard that keeps a row made current by code from
                // counting as a choice. An invalid index, meaning no current row, has row -1 and
                // must not reach chooseConversation().
                if (!m_followingChoice && current.isValid())
                    chooseConversation(current.row());
            });
    auto* split = new QWidget;
    auto* h = new QHBoxLayout(split);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(m_conversationList);
    h->addWidget(verticalDivider());
    auto* threadArea = new QWidget;
    // Left empty here: this layout is where the chosen conversation's thread goes. Its area has
    // the only stretch in the row and so takes all the width the list leaves.
    m_threadBox = new QVBoxLayout(threadArea);
    m_threadBox->setContentsMargins(0, 0, 0, 0);
    h->addWidget(threadArea, 1);
    m_noSms = centredText();
    m_smsStack = listOrText(split, m_noSms);
    return m_smsStack;
}

QWidget* MessagesView::buildCallsPane()
{
    m_calls = new RecordListModel<Call>(
        [](const Call& c) {
            return MessagesRows::callTitle(c) + u'\n' + MessagesRows::callSubtitle(c) + u'\n' + fmtChatDate(c.date);
        },
        this);
    m_noCalls = centredText();
    m_callStack = listOrText(listView(m_calls, new CallDelegate(this), u"calls"_s), m_noCalls);
    return m_callStack;
}

// Builds the source filter and the save button above the contact list. That row stays outside the
// stack, so when a source leaves no contacts the user can still pick another one.
QWidget* MessagesView::buildContactsPane()
{
    m_contacts = new RecordListModel<Contact>(
        [](const Contact& c) {
            QString text = MessagesRows::contactName(c) + u'\n' + MessagesRows::contactDetails(c);
            // Added only when there are sources, so the text does not end in an empty line.
            if (!c.sources.isEmpty())
                text += u'\n' + MessagesRows::contactSources(c);
            return text;
        },
        this);
    auto* pane = new QWidget;
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 8, 0, 0);
    auto* row = new QHBoxLayout;
    m_showLabel = label(QString());
    m_showLabel->setWordWrap(false);
    row->addWidget(m_showLabel);
    m_sourceChoice = new QComboBox;
    m_sourceChoice->setObjectName(u"sources"_s);
    connect(m_sourceChoice, &QComboBox::activated, this, [this](int i) {
        // Entry 0 means all contacts and becomes nullopt; any other entry passes its own text as
        // the source, so entry 2 sends the text of the third row. Those texts are filter values
        // and must not be translated.
        m_state.setSource(i <= 0 ? std::nullopt : std::optional<QString>(m_sourceChoice->itemText(i)));
    });
    row->addWidget(m_sourceChoice);
    m_contactCount = label(QString(), "muted");
    m_contactCount->setWordWrap(false);
    row->addWidget(m_contactCount);
    row->addStretch(1);
    m_saveVcf = button(QString(), "outlined", u"contacts"_s);
    connect(m_saveVcf, &QPushButton::clicked, this, &MessagesView::saveVcf);
    row->addWidget(m_saveVcf);
    v->addLayout(row);
    m_noContacts = centredText();
    m_contactStack = listOrText(listView(m_contacts, new ContactDelegate(this), u"contacts"_s), m_noContacts);
    v->addWidget(m_contactStack, 1);
    return pane;
}

// Rewrites the texts in place, so choices, search and scroll position survive a language change.
// The constructor calls it too, before any copy has been listed, so it has to cope with empty
// boxes.
void MessagesView::retranslate()
{
    m_title->setText(Core::tr(u"Messaggi, chiamate e rubrica"_s));
    updateBackupButton();
    m_search->setPlaceholderText(Core::tr(u"Cerca nome, numero o testo"_s));
    m_clearRange->setToolTip(Core::tr(u"Tutte le date"_s));
    // Hands back the range already in force, so the chosen dates stay as they are.
    setRange(m_state.range());
    m_noCopies->setText(Core::tr(
        u"Ancora nessuna copia di SMS, chiamate e rubrica.\nSul telefono, nella scheda Backup, tocca \"Includi SMS, chiamate e rubrica\", poi fai un backup."_s));
    m_noSms->setText(Core::tr(u"Nessun messaggio trovato."_s));
    m_noCalls->setText(Core::tr(u"Nessuna chiamata trovata."_s));
    m_noContacts->setText(Core::tr(u"Nessun contatto trovato."_s));
    m_showLabel->setText(Core::tr(u"Mostra:"_s));
    m_saveVcf->setText(Core::tr(u"Salva la rubrica (.vcf)"_s));
    // Row i of the box stands for copy i. Changing an item's text moves neither the current row
    // nor sends activated, so the open copy stays open.
    const QStringList& copies = m_state.copies();
    for (int i = 0; i < copies.size(); ++i)
        m_copyChoice->setItemText(i, versionLabel(copies.at(i)));
    // The box may still be empty. Only entry 0 is a phrase of ours; the rest are source names and
    // keep their text.
    if (m_sourceChoice->count() > 0)
        m_sourceChoice->setItemText(0, Core::tr(u"Tutti i contatti"_s));
    if (m_state.copy().error)
        m_error->setText(Core::tr(u"Non riesco a leggere questa copia. Prova con un'altra data."_s));
    updateTabLabels();
    // The delegates paint the rows and no model changes here, so nothing else would make the lists
    // redraw in the new language. The search covers all descendants, including a list inside the
    // thread area.
    for (auto* view : findChildren<QListView*>())
        view->viewport()->update();
}

} // namespace Pc::Ui
