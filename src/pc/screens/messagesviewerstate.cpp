/*
 * Keeps one phone's message backup open and filtered without blocking the event loop. Choosing a
 * phone, a root or a copy leads to openCopyAt, which starts a read; the finished read swaps in the
 * copy, starts preparing its index and runs a filter, whose lists go out in listsReady. Two
 * counters decide which result still counts: m_loadGeneration for reads and indexes,
 * m_latestFilter for filters. Workers get copies of what they need, and after its wait each
 * coroutine checks its number and a QPointer before it touches the object again.
 */
#include "pc/screens/messagesviewerstate.h"

#include "core/async.h"
#include "core/onworker.h"
#include "core/transfer/backupstore.h"
#include "pc/screens/vcfsave.h"

#include <QDir>
#include <QPointer>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;

namespace Pc::Screens {

MessagesViewerState::MessagesViewerState(QString backupRoot, QStringList phones, QObject* parent)
    : QObject(parent), m_backupRoot(std::move(backupRoot)), m_phones(std::move(phones)),
      m_filterPool(std::make_unique<QThreadPool>()), m_latestFilter(std::make_shared<std::atomic<int>>(0))
{
    // One thread makes the filters run one after another, so those queued behind a running one can
    // find themselves stale and skip their work.
    m_filterPool->setMaxThreadCount(1);
}

// m_latestFilter is declared after m_filterPool and so is released first; a filter still running
// reads the counter through its own shared_ptr.
MessagesViewerState::~MessagesViewerState()
{
    // Stale filters still queued are skipped; a running one ends before the pool goes.
    m_latestFilter->fetch_add(1);
}

QString MessagesViewerState::currentPhone() const
{
    return m_phoneIndex >= 0 && m_phoneIndex < m_phones.size() ? m_phones.at(m_phoneIndex) : QString();
}

void MessagesViewerState::setPhones(const QStringList& phones)
{
    const QString chosen = currentPhone();
    m_phones = phones;
    const qsizetype kept = phones.indexOf(chosen);
    const int index = kept >= 0 ? int(kept) : 0;
    // m_phoneIndex still holds the old position here, now read against the new list. With B chosen
    // in [A, B] and a new list [B], currentPhone() is empty and the index goes from 1 to 0, so the
    // copies are listed again; adding a phone after the chosen one moves nothing.
    const bool moved = currentPhone() != chosen || m_phoneIndex != index;
    m_phoneIndex = index;
    if (moved)
        choosePhone(index);
}

void MessagesViewerState::choosePhone(int index)
{
    m_phoneIndex = index;
    m_openCopy.clear();
    m_followNewest = true;
    reloadCopies();
}

void MessagesViewerState::setBackupRoot(const QString& root)
{
    if (root == m_backupRoot)
        return;
    m_backupRoot = root;
    // reloadCopies opens a copy only when it differs from m_openCopy, so clearing it forces a new
    // read.
    m_openCopy.clear();
    m_followNewest = true;
    reloadCopies();
}

void MessagesViewerState::reloadCopies()
{
    const QString phone = currentPhone();
    m_copies = phone.isEmpty() || m_backupRoot.isEmpty()
                   ? QStringList()
                   : loadVersions(QDir(m_backupRoot).filePath(Core::Transfer::safeFolderName(phone)));
    QString target;
    // Say copy 3 arrives while 2 is open: if 2 was opened as the newest, 3 takes its place; if 2
    // was picked from further down, it stays and is not read again.
    if (!m_copies.isEmpty())
        target = !m_followNewest && m_copies.contains(m_openCopy) ? m_openCopy : m_copies.first();
    if (target.isEmpty()) {
        // Without a new number, a read still running would bring its copy back after the view was
        // emptied.
        ++m_loadGeneration;
        m_loading = false;
        m_openCopy.clear();
        m_copy = {};
        m_index = {};
        m_source.reset();
        emit copiesListed();
        emit copyOpened();
        applyFilters();
        return;
    }
    if (target != m_openCopy)
        openCopyAt(target);
    emit copiesListed();
}

void MessagesViewerState::chooseCopy(int index)
{
    if (index < 0 || index >= m_copies.size())
        return;
    m_followNewest = index == 0;
    openCopyAt(m_copies.at(index));
}

void MessagesViewerState::openCopyAt(const QString& copyFolder)
{
    m_openCopy = copyFolder;
    m_loading = true;
    m_chosenKey.reset();
    const int generation = ++m_loadGeneration;
    emit readStarted();
    Core::runDetached(read(copyFolder, generation), u"Lettura della copia dei messaggi"_s);
}

QCoro::Task<> MessagesViewerState::read(QString copyFolder, int generation)
{
    QPointer<MessagesViewerState> self(this);
    QCoro::Task<MessagesCopy> reading = Core::onLongJobWorker([copyFolder] { return Messages::openCopy(copyFolder); });
    MessagesCopy copy = co_await std::move(reading);
    if (!self || generation != m_loadGeneration)
        co_return;
    m_copy = std::move(copy);
    // The old index must not meet the new copy: searchReady compares only the counts, which could
    // match by chance. prepareSearch copies m_copy as it starts, so it has to come after the
    // assignment above.
    m_index = {};
    Core::runDetached(prepareSearch(generation), u"Indice della ricerca nei messaggi"_s);
    m_loading = false;
    m_source.reset();
    emit copyOpened();
    applyFilters();
}

QCoro::Task<> MessagesViewerState::prepareSearch(int generation)
{
    // After the first lists: until it is ready, searches take the texts from the records.
    QPointer<MessagesViewerState> self(this);
    QCoro::Task<SearchIndex> preparing = Core::onLongJobWorker([copy = m_copy] { return SearchIndex::of(copy); });
    SearchIndex index = co_await std::move(preparing);
    if (self && generation == m_loadGeneration)
        m_index = std::move(index);
}

void MessagesViewerState::setSearch(const QString& text)
{
    m_search = text;
    applyFilters();
}

void MessagesViewerState::setRange(const std::optional<DateRange>& range)
{
    // The second half may dereference m_range because the first has already settled that both or
    // neither hold a range.
    const bool changed = range.has_value() != m_range.has_value()
                         || (range && (range->start != m_range->start || range->end != m_range->end));
    m_range = range;
    if (changed)
        applyFilters();
}

void MessagesViewerState::setSource(const std::optional<QString>& source)
{
    m_source = source;
    applyFilters();
}

void MessagesViewerState::applyFilters()
{
    // fetch_add returns the value before the addition: from 4 the counter goes to 5 and this
    // filter is number 5. busy() is true from here until its lists arrive.
    const int generation = m_latestFilter->fetch_add(1) + 1;
    Core::runDetached(filter(generation), u"Filtro dei messaggi"_s);
}

QCoro::Task<> MessagesViewerState::filter(int generation)
{
    QPointer<MessagesViewerState> self(this);
    QCoro::Task<MessagesLists> filtering = Core::onWorkerIn(m_filterPool.get(), [generation, latest = m_latestFilter,
                                                                                 copy = m_copy, index = m_index,
                                                                                 prepared = searchReady(),
                                                                                 search = m_search, range = m_range,
                                                                                 source = m_source] {
        MessagesLists f;
        f.generation = generation;
        // A stale filter hands back empty lists under its old number, which the check after the
        // wait drops.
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
    });
    const MessagesLists lists = co_await std::move(filtering);
    if (!self || lists.generation != m_latestFilter->load())
        co_return;
    m_shownFilter = lists.generation;
    emit listsReady(lists);
}

bool MessagesViewerState::searchReady() const
{
    // An empty copy counts as ready at once, with 0 texts against 0 records.
    return m_index.sms.size() == m_copy.sms.size() && m_index.calls.size() == m_copy.calls.size()
           && m_index.contacts.size() == m_copy.contacts.size();
}

bool MessagesViewerState::busy() const
{
    return m_loading || m_shownFilter != m_latestFilter->load();
}

std::optional<QString> MessagesViewerState::saveVcf(const QString& target) const
{
    if (!m_copy.vcf)
        return std::nullopt;
    return saveVcfCopy(*m_copy.vcf, target);
}

} // namespace Pc::Screens
