/*
 * Keeps the lists in step with the chosen phone, copy, search, dates and source. A change of phone
 * or backup folder leads through reloadCopies to open, which reads the copy on a worker; the
 * result goes into m_copy, and applyFilters then builds the three lists on the filter pool for
 * showFiltered to display. Two counters, m_loadGeneration and m_latestFilter, let results that
 * arrive late be dropped. Workers get their own copies of the data, and widgets are touched only
 * on the view's thread.
 */
#include "pc/ui/messagesviewer/messagesview.h"

#include "core/onworker.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/messagesviewer/recordlistmodel.h"
#include "pc/ui/messagesviewer/vcfsave.h"

#include <QComboBox>
#include <QDir>
#include <QFutureWatcher>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QThreadPool>
#include <QVBoxLayout>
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

QList<WhatsApp::WaMessage> toThread(const QList<Sms>& sms)
{
    QList<WhatsApp::WaMessage> out;
    out.reserve(sms.size());
    qint64 id = 0;
    for (const Sms& s : sms) {
        WhatsApp::WaMessage m;
        // Ids count 1, 2, 3 from the start of each list, so they are unique within one thread but
        // do not identify an SMS across filters.
        m.id = ++id;
        m.fromMe = s.outgoing;
        m.date = s.date;
        m.text = s.body;
        out.append(m);
    }
    return out;
}

QString dayText(const QDate& day)
{
    return fmtChatDate(day.startOfDay()).left(10);
}

} // namespace

void MessagesView::updateBackupButton()
{
    m_backupButton->setText(m_inputs.backupRunning ? Core::tr(u"Interrompi il backup"_s)
                                                   : Core::tr(u"Avvia ora il backup"_s));
    m_backupButton->setProperty("kind", m_inputs.backupRunning ? u"outlined"_s : u"filled"_s);
    // A style sheet does not look again at a changed property by itself; unpolish and polish make
    // the new kind visible.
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
    // Values out of range are pulled in, so -1 gives 0 and 7 gives 2. The pane follows through
    // currentChanged, while tabChosen stays silent because it comes from clicks alone.
    m_tabs->setCurrentIndex(std::clamp(tab, 0, 2));
}

int MessagesView::tab() const
{
    return m_tabs->currentIndex();
}

void MessagesView::setPhones(const QStringList& phones)
{
    // The count is compared too because the constructor passes the list already held in m_inputs
    // while the box is still empty.
    if (phones == m_inputs.phones && m_phoneChoice->count() == phones.size())
        return;
    // Must be read before m_inputs.phones is replaced, since currentPhone looks the index up in
    // that list.
    const QString chosen = currentPhone();
    m_inputs.phones = phones;
    const qsizetype kept = phones.indexOf(chosen);
    m_phoneChoice->clear();
    m_phoneChoice->addItems(phones);
    m_phoneChoice->setVisible(phones.size() >= 2);
    const int index = kept >= 0 ? int(kept) : 0;
    m_phoneChoice->setCurrentIndex(index);
    // With B chosen in [A, B], a new list [A, C] gives index 0 and a changed phone, so choosePhone
    // loads A's copies. Filling the box does not do this by itself: activated comes only from the
    // user.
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
    // With [C2, C1] listed and C1 picked by hand, a new C3 leaves C1 open; had C2 been open as the
    // newest, C3 would replace it. A picked copy that has gone also gives way to the first.
    if (!m_copies.isEmpty())
        target = !m_followNewest && m_copies.contains(m_openCopy) ? m_openCopy : m_copies.first();
    m_copyChoice->clear();
    for (const QString& copy : m_copies)
        m_copyChoice->addItem(versionLabel(copy));
    m_copyChoice->setVisible(!m_copies.isEmpty());
    m_copyChoice->setCurrentIndex(int(m_copies.indexOf(target)));
    if (target.isEmpty()) {
        // Raising the generation makes a read still under way drop its result, which would
        // otherwise refill the cleared view.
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
        // Another copy was chosen meanwhile, or none is left; m_loading then belongs to the newer
        // state.
        if (generation != m_loadGeneration)
            return;
        m_copy = watcher->result();
        // The old index must go before the new lists are filtered, as searchReady compares only
        // sizes.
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
        // An index arriving now does not refilter; it serves the next applyFilters.
        if (generation == m_loadGeneration)
            m_index = watcher->result();
    });
    watcher->setFuture(QtConcurrent::run(Core::longJobPool(), [copy = m_copy] { return SearchIndex::of(copy); }));
}

void MessagesView::applyFilters()
{
    // Typing "an" may start runs 5 and 6. If 5 is still queued when 6 is asked for, it returns
    // empty; if it is already running, it finishes. Either way 5 no longer equals the counter and
    // is not shown.
    const int generation = m_latestFilter->fetch_add(1) + 1;
    // The worker needs its own share: the view's members are destroyed in reverse order, so
    // m_latestFilter goes before m_filterPool waits for the last run.
    auto latest = m_latestFilter;
    auto* watcher = new QFutureWatcher<Filtered>(this);
    connect(watcher, &QFutureWatcher<Filtered>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Filtered f = watcher->result();
        if (f.generation == m_latestFilter->load())
            showFiltered(f);
    });
    // Everything the run filters is captured here by value, so later typing or a new copy cannot
    // change it midway.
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
    // A filter finishing while a copy is being read is not the end: the read starts another one.
    if (!busy())
        emit settled();
}

void MessagesView::showThread()
{
    const auto& conversations = m_conversations->records();
    qsizetype row = -1;
    // m_chosenKey is kept when a filter hides its conversation: the first row is shown meanwhile,
    // and the choice comes back once the filter lets it through.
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
    // setCurrentIndex fires currentChanged, which would record this row as the user's choice.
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
    // The second half runs only when both sides have a range or both lack one, and range is tested
    // first, so m_range is never read empty.
    const bool changed = range.has_value() != m_range.has_value()
                         || (range && (range->start != m_range->start || range->end != m_range->end));
    m_range = range;
    // The text is rewritten even for an unchanged range, which retranslate relies on.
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
    // Loading comes first because m_copy still holds the previous copy, with its error if any,
    // until the read ends.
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
    // Counts come from the whole copy, so a search does not change them.
    m_tabs->setTabText(SmsTab, Core::tr(u"Messaggi ({a})"_s, QString::number(m_copy.sms.size())));
    m_tabs->setTabText(CallsTab, Core::tr(u"Chiamate ({a})"_s, QString::number(m_copy.calls.size())));
    m_tabs->setTabText(ContactsTab, Core::tr(u"Rubrica ({a})"_s, QString::number(m_copy.contacts.size())));
}

void MessagesView::updateSourceChoice()
{
    m_sourceChoice->clear();
    m_sourceChoice->addItem(Core::tr(u"Tutti i contatti"_s));
    m_sourceChoice->addItems(contactSources(m_copy.contacts));
    // A choice made in code sends no activated, so box and m_source are reset together.
    m_sourceChoice->setCurrentIndex(0);
    m_source.reset();
    m_saveVcf->setVisible(m_copy.vcf.has_value());
}

bool MessagesView::searchReady() const
{
    // After m_index is cleared, a copy with 1200 SMS compares 0 with 1200 and is not ready; an
    // empty copy is ready at once.
    return m_index.sms.size() == m_copy.sms.size() && m_index.calls.size() == m_copy.calls.size()
           && m_index.contacts.size() == m_copy.contacts.size();
}

bool MessagesView::busy() const
{
    // Run 6 asked for and run 5 shown means busy; both counters start at 0, which is idle.
    return m_loading || m_shownFilter != m_latestFilter->load();
}

} // namespace Pc::Ui
