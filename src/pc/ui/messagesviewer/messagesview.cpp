#include "pc/ui/messagesviewer/messagesview.h"

#include "core/onworker.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/messagesviewer/messagesdelegates.h"
#include "pc/ui/messagesviewer/messagesrows.h"
#include "pc/ui/messagesviewer/recordlistmodel.h"
#include "pc/ui/messagesviewer/vcfsave.h"
#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QThreadPool>
#include <QtConcurrent>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;

namespace Pc::Ui {

struct MessagesView::Filtered {
    int generation = 0;
    QList<Conversation> conversations;
    QList<Call> calls;
    QList<Contact> contacts;
};

namespace {

enum BodyPage { Loading = 0, Error = 1, NoCopies = 2, Lists = 3 };
constexpr int CONVERSATION_LIST_WIDTH = 280;
constexpr int SEARCH_WIDTH = 300;

QList<WhatsApp::WaMessage> toThread(const QList<Sms>& sms)
{
    QList<WhatsApp::WaMessage> out;
    out.reserve(sms.size());
    qint64 id = 0;
    for (const Sms& s : sms) {
        WhatsApp::WaMessage m;
        m.id = ++id;
        m.fromMe = s.outgoing;
        m.date = s.date;
        m.text = s.body;
        out.append(m);
    }
    return out;
}

QListView* listView(QAbstractItemModel* model, QAbstractItemDelegate* delegate, const QString& name)
{
    auto* view = new QListView;
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(200);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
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
    auto* stack = new QStackedWidget;
    stack->addWidget(list);
    stack->addWidget(empty);
    return stack;
}

QString dayText(const QDate& day)
{
    return fmtChatDate(day.startOfDay()).left(10);
}

} // namespace

MessagesView::MessagesView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_filterPool(std::make_unique<QThreadPool>()),
      m_latestFilter(std::make_shared<std::atomic<int>>(0))
{
    m_filterPool->setMaxThreadCount(1);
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
    for (int i = 0; i < 3; ++i)
        m_tabs->addTab(QString());
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab >= 0)
            emit tabChosen(tab);
    });
    v->addWidget(m_tabs);

    m_body = new QStackedWidget;
    auto* loadingPage = new QWidget;
    auto* loadingBox = new QVBoxLayout(loadingPage);
    m_spinner = new QProgressBar;
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(160, 6);
    loadingBox->addStretch(1);
    loadingBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    loadingBox->addStretch(2);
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
    connect(m_tabs, &QTabBar::currentChanged, m_panes, &QStackedWidget::setCurrentIndex);

    retranslate();
    updateBackupButton();
    setNotice(std::nullopt);
    m_phoneIndex = 0;
    setPhones(m_inputs.phones);
    reloadCopies();
}

MessagesView::~MessagesView()
{
    // Stale filters still queued are skipped; a running one ends before the pool goes.
    m_latestFilter->fetch_add(1);
}

void MessagesView::buildHeader(QVBoxLayout* v)
{
    auto* row = new QHBoxLayout;
    m_title = label(QString(), "title");
    row->addWidget(m_title, 1);
    m_backupButton = button(QString(), "filled");
    connect(m_backupButton, &QPushButton::clicked, this, [this] {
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
    m_phoneChoice->hide();
    connect(m_phoneChoice, &QComboBox::activated, this, &MessagesView::choosePhone);
    row->addWidget(m_phoneChoice);
    m_copyChoice = new QComboBox;
    m_copyChoice->setObjectName(u"copies"_s);
    connect(m_copyChoice, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || i >= m_copies.size())
            return;
        m_followNewest = i == 0;
        open(m_copies.at(i));
    });
    row->addWidget(m_copyChoice);
    m_search = new QLineEdit;
    m_search->setObjectName(u"search"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(SEARCH_WIDTH);
    connect(m_search, &QLineEdit::textChanged, this, &MessagesView::applyFilters);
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

QWidget* MessagesView::buildSmsPane()
{
    m_conversations = new RecordListModel<Conversation>(
        [](const Conversation& c) {
            return MessagesRows::conversationTitle(c) + u'\n' + c.first.body + u'\n' + QString::number(c.sms.size());
        },
        this);
    m_conversationList = listView(m_conversations, new ConversationDelegate(this), u"conversations"_s);
    m_conversationList->setFixedWidth(CONVERSATION_LIST_WIDTH);
    // A click or the arrow keys choose; the view's own choice after a new filter does not.
    connect(m_conversationList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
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

QWidget* MessagesView::buildContactsPane()
{
    m_contacts = new RecordListModel<Contact>(
        [](const Contact& c) {
            QString text = MessagesRows::contactName(c) + u'\n' + MessagesRows::contactDetails(c);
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
        m_source = i <= 0 ? std::nullopt : std::optional<QString>(m_sourceChoice->itemText(i));
        applyFilters();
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

void MessagesView::retranslate()
{
    m_title->setText(Core::tr(u"Messaggi, chiamate e rubrica"_s));
    updateBackupButton();
    m_search->setPlaceholderText(Core::tr(u"Cerca nome, numero o testo"_s));
    m_clearRange->setToolTip(Core::tr(u"Tutte le date"_s));
    setRange(m_range);
    m_noCopies->setText(Core::tr(
        u"Ancora nessuna copia di SMS, chiamate e rubrica.\nSul telefono, nella scheda Backup, tocca \"Includi SMS, chiamate e rubrica\", poi fai un backup."_s));
    m_noSms->setText(Core::tr(u"Nessun messaggio trovato."_s));
    m_noCalls->setText(Core::tr(u"Nessuna chiamata trovata."_s));
    m_noContacts->setText(Core::tr(u"Nessun contatto trovato."_s));
    m_showLabel->setText(Core::tr(u"Mostra:"_s));
    m_saveVcf->setText(Core::tr(u"Salva la rubrica (.vcf)"_s));
    for (int i = 0; i < m_copies.size(); ++i)
        m_copyChoice->setItemText(i, versionLabel(m_copies.at(i)));
    if (m_sourceChoice->count() > 0)
        m_sourceChoice->setItemText(0, Core::tr(u"Tutti i contatti"_s));
    if (m_copy.error)
        m_error->setText(Core::tr(u"Non riesco a leggere questa copia. Prova con un'altra data."_s));
    updateTabLabels();
    for (auto* view : findChildren<QListView*>())
        view->viewport()->update();
}

void MessagesView::updateBackupButton()
{
    m_backupButton->setText(m_inputs.backupRunning ? Core::tr(u"Interrompi il backup"_s)
                                                   : Core::tr(u"Avvia ora il backup"_s));
    m_backupButton->setProperty("kind", m_inputs.backupRunning ? u"outlined"_s : u"filled"_s);
    m_backupButton->style()->unpolish(m_backupButton);
    m_backupButton->style()->polish(m_backupButton);
}

void MessagesView::setBackupRunning(bool running)
{
    if (running == m_inputs.backupRunning)
        return;
    m_inputs.backupRunning = running;
    updateBackupButton();
}

void MessagesView::setNotice(const std::optional<QString>& notice)
{
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

void MessagesView::setTab(int tab)
{
    m_tabs->setCurrentIndex(std::clamp(tab, 0, 2));
}

int MessagesView::tab() const
{
    return m_tabs->currentIndex();
}

void MessagesView::setPhones(const QStringList& phones)
{
    if (phones == m_inputs.phones && m_phoneChoice->count() == phones.size())
        return;
    const QString chosen = currentPhone();
    m_inputs.phones = phones;
    const qsizetype kept = phones.indexOf(chosen);
    m_phoneChoice->clear();
    m_phoneChoice->addItems(phones);
    m_phoneChoice->setVisible(phones.size() >= 2);
    const int index = kept >= 0 ? int(kept) : 0;
    m_phoneChoice->setCurrentIndex(index);
    const bool changed = currentPhone() != chosen || m_phoneIndex != index;
    m_phoneIndex = index;
    if (changed)
        choosePhone(index);
}

QString MessagesView::currentPhone() const
{
    return m_phoneIndex >= 0 && m_phoneIndex < m_inputs.phones.size() ? m_inputs.phones.at(m_phoneIndex) : QString();
}

void MessagesView::choosePhone(int index)
{
    m_phoneIndex = index;
    m_openCopy.clear();
    m_followNewest = true;
    reloadCopies();
}

void MessagesView::setBackupRoot(const QString& root)
{
    if (root == m_inputs.backupRoot)
        return;
    m_inputs.backupRoot = root;
    m_openCopy.clear();
    m_followNewest = true;
    reloadCopies();
}

void MessagesView::reloadCopies()
{
    const QString phone = currentPhone();
    m_copies = phone.isEmpty() || m_inputs.backupRoot.isEmpty()
                   ? QStringList()
                   : loadVersions(QDir(m_inputs.backupRoot).filePath(Core::Transfer::safeFolderName(phone)));
    QString target;
    if (!m_copies.isEmpty())
        target = !m_followNewest && m_copies.contains(m_openCopy) ? m_openCopy : m_copies.first();
    m_copyChoice->clear();
    for (const QString& copy : m_copies)
        m_copyChoice->addItem(versionLabel(copy));
    m_copyChoice->setVisible(!m_copies.isEmpty());
    m_copyChoice->setCurrentIndex(int(m_copies.indexOf(target)));
    if (target.isEmpty()) {
        ++m_loadGeneration;
        m_loading = false;
        m_openCopy.clear();
        m_copy = {};
        m_index = {};
        updateTabLabels();
        updateSourceChoice();
        applyFilters();
        return;
    }
    if (target != m_openCopy)
        open(target);
}

void MessagesView::open(const QString& copyFolder)
{
    m_openCopy = copyFolder;
    m_loading = true;
    m_chosenKey.reset();
    const int generation = ++m_loadGeneration;
    showBody();
    auto* watcher = new QFutureWatcher<MessagesCopy>(this);
    connect(watcher, &QFutureWatcher<MessagesCopy>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_loadGeneration)
            return;
        m_copy = watcher->result();
        m_index = {};
        prepareSearch();
        m_loading = false;
        m_source.reset();
        m_error->setText(m_copy.error.value_or(QString()));
        updateTabLabels();
        updateSourceChoice();
        applyFilters();
    });
    watcher->setFuture(QtConcurrent::run(Core::longJobPool(), [copyFolder] { return openCopy(copyFolder); }));
}

void MessagesView::prepareSearch()
{
    // After the first lists: until it is ready, searches take the texts from the records.
    const int generation = m_loadGeneration;
    auto* watcher = new QFutureWatcher<SearchIndex>(this);
    connect(watcher, &QFutureWatcher<SearchIndex>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_loadGeneration)
            m_index = watcher->result();
    });
    watcher->setFuture(QtConcurrent::run(Core::longJobPool(), [copy = m_copy] { return SearchIndex::of(copy); }));
}

void MessagesView::applyFilters()
{
    const int generation = m_latestFilter->fetch_add(1) + 1;
    auto latest = m_latestFilter;
    auto* watcher = new QFutureWatcher<Filtered>(this);
    connect(watcher, &QFutureWatcher<Filtered>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Filtered f = watcher->result();
        if (f.generation == m_latestFilter->load())
            showFiltered(f);
    });
    watcher->setFuture(QtConcurrent::run(
        m_filterPool.get(), [generation, latest, copy = m_copy, index = m_index, prepared = searchReady(),
                             search = m_search->text(), range = m_range, source = m_source] {
            Filtered f;
            f.generation = generation;
            if (generation != latest->load())
                return f;
            const Search q(search);
            if (prepared) {
                f.conversations = smsConversations(copy.sms, index.sms, q, range);
                f.calls = filterCalls(copy.calls, index.calls, q, range);
                f.contacts = filterContacts(copy.contacts, index.contacts, q, source);
            } else {
                f.conversations = smsConversations(copy.sms, search, range);
                f.calls = filterCalls(copy.calls, search, range);
                f.contacts = filterContacts(copy.contacts, search, source);
            }
            return f;
        }));
}

void MessagesView::showFiltered(const Filtered& f)
{
    m_shownFilter = f.generation;
    m_conversations->setRecords(f.conversations);
    m_calls->setRecords(f.calls);
    m_contacts->setRecords(f.contacts);
    m_smsStack->setCurrentIndex(f.conversations.isEmpty() ? 1 : 0);
    m_callStack->setCurrentIndex(f.calls.isEmpty() ? 1 : 0);
    m_contactStack->setCurrentIndex(f.contacts.isEmpty() ? 1 : 0);
    m_contactCount->setText(QString::number(f.contacts.size()) + u" contatti"_s);
    showThread();
    showBody();
    if (!busy())
        emit settled();
}

void MessagesView::showThread()
{
    const auto& conversations = m_conversations->records();
    qsizetype row = -1;
    if (m_chosenKey) {
        for (qsizetype i = 0; i < conversations.size() && row < 0; ++i)
            if (conversations.at(i).key == *m_chosenKey)
                row = i;
    }
    if (row < 0 && !conversations.isEmpty())
        row = 0;
    if (row < 0) {
        delete m_thread;
        m_thread = nullptr;
        m_threadKey.clear();
        return;
    }
    const Conversation& c = conversations.at(row);
    m_followingChoice = true;
    m_conversationList->setCurrentIndex(m_conversations->index(int(row)));
    m_followingChoice = false;
    if (m_thread && c.key == m_threadKey) {
        m_thread->setMessages(toThread(c.sms));
        return;
    }
    delete m_thread;
    m_thread = new ChatThread(toThread(c.sms), false, [](const WhatsApp::WaMessage&) { return std::optional<QString>(); });
    m_threadKey = c.key;
    m_threadBox->addWidget(m_thread);
}

void MessagesView::chooseConversation(int row)
{
    if (row < 0 || row >= m_conversations->rowCount())
        return;
    m_chosenKey = m_conversations->at(row).key;
    showThread();
}

void MessagesView::chooseRange()
{
    const auto answer = m_askRange(this, m_range);
    if (!answer)
        return;
    setRange(isAllDates(*answer) ? std::nullopt : answer);
    applyFilters();
}

void MessagesView::setRange(const std::optional<DateRange>& range)
{
    const bool changed = range.has_value() != m_range.has_value()
                         || (range && (range->start != m_range->start || range->end != m_range->end));
    m_range = range;
    m_dateButton->setText(range ? dayText(range->start) + u" – "_s + dayText(range->end) : Core::tr(u"Tutte le date"_s));
    m_clearRange->setVisible(range.has_value());
    if (changed)
        applyFilters();
}

void MessagesView::saveVcf()
{
    if (!m_copy.vcf)
        return;
    const QString proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(Core::tr(u"Rubrica {a}.vcf"_s, Core::Transfer::safeFolderName(currentPhone())));
    const QString target = m_askSavePath(this, Core::tr(u"Salva la rubrica"_s), proposed);
    if (target.isEmpty())
        return;
    const auto error = saveVcfCopy(*m_copy.vcf, target);
    if (m_inputs.showMessage)
        m_inputs.showMessage(error ? Core::tr(u"Non riesco a salvare la rubrica: {a}"_s, *error)
                                   : Core::tr(u"Rubrica salvata."_s));
}

void MessagesView::showBody()
{
    if (m_loading)
        m_body->setCurrentIndex(Loading);
    else if (m_copy.error)
        m_body->setCurrentIndex(Error);
    else if (!m_copies.isEmpty())
        m_body->setCurrentIndex(Lists);
    else
        m_body->setCurrentIndex(NoCopies);
}

void MessagesView::updateTabLabels()
{
    m_tabs->setTabText(SmsTab, Core::tr(u"Messaggi ({a})"_s, QString::number(m_copy.sms.size())));
    m_tabs->setTabText(CallsTab, Core::tr(u"Chiamate ({a})"_s, QString::number(m_copy.calls.size())));
    m_tabs->setTabText(ContactsTab, Core::tr(u"Rubrica ({a})"_s, QString::number(m_copy.contacts.size())));
}

void MessagesView::updateSourceChoice()
{
    m_sourceChoice->clear();
    m_sourceChoice->addItem(Core::tr(u"Tutti i contatti"_s));
    m_sourceChoice->addItems(contactSources(m_copy.contacts));
    m_sourceChoice->setCurrentIndex(0);
    m_source.reset();
    m_saveVcf->setVisible(m_copy.vcf.has_value());
}

bool MessagesView::searchReady() const
{
    return m_index.sms.size() == m_copy.sms.size() && m_index.calls.size() == m_copy.calls.size()
           && m_index.contacts.size() == m_copy.contacts.size();
}

bool MessagesView::busy() const
{
    return m_loading || m_shownFilter != m_latestFilter->load();
}

} // namespace Pc::Ui
