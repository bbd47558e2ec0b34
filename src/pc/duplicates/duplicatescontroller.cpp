/*
 * Keeps the page's state on the interface thread and hands slow work to coroutines. A search fills
 * the groups, a removal uses them with the current rule, and both hold the busy flag, which turns
 * away a second search, a removal or a choosePhone(). Changes are announced through changed(),
 * whose flags say what to read again. The controller may be destroyed while a coroutine is
 * suspended, so each one checks a QPointer after a co_await before it touches a member.
 */
#include "pc/duplicates/duplicatescontroller.h"

#include "pc/duplicates/dupsummary.h"
#include "pc/duplicates/findduplicates.h"
#include "pc/duplicates/removeduplicates.h"

#include "core/async.h"
#include "core/onworker.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace Pc::Duplicates {

// m_phone is read from the member m_phones, as the parameter has been moved from by then; this
// relies on m_phones being declared first. An empty list gives an empty phone name.
DuplicatesController::DuplicatesController(QString backupRoot, QStringList phones,
                                           std::shared_ptr<Core::Transfer::BackupIndexStore> indexStore,
                                           QObject* parent)
    : QObject(parent), m_backupRoot(std::move(backupRoot)), m_phones(std::move(phones)), m_phone(m_phones.value(0)),
      m_indexStore(std::move(indexStore))
{}

QString DuplicatesController::phoneFolder() const
{
    return QDir(m_backupRoot).filePath(Core::Transfer::safeFolderName(m_phone));
}

QString DuplicatesController::folderToOpen() const
{
    const QString removed = Core::Transfer::StoreLayout(phoneFolder()).removedDuplicatesFolder();
    return QFileInfo(removed).isDir() ? removed : phoneFolder();
}

void DuplicatesController::setSources(const QString& backupRoot, const QStringList& phones)
{
    if (backupRoot == m_backupRoot && phones == m_phones)
        return;
    const QString before = phoneFolder();
    m_backupRoot = backupRoot;
    m_phones = phones;
    if (!m_phones.contains(m_phone))
        m_phone = m_phones.value(0);
    DupsChanges what = DupsChange::Phones;
    // Folders are compared, not phone names: a new backup root moves the folder of the same phone,
    // while a list that only gains another phone leaves the results valid.
    if (phoneFolder() != before) {
        m_groups.reset();
        m_message.reset();
        what |= DupsChange::Groups | DupsChange::Message;
        Core::runDetached(measureRemoved(), u"Misura dei duplicati rimossi"_s);
    }
    emit changed(what);
}

void DuplicatesController::choosePhone(const QString& phone)
{
    if (phone == m_phone || !m_phones.contains(phone) || m_busy)
        return;
    m_phone = phone;
    m_groups.reset();
    m_message.reset();
    emit changed(DupsChange::Phones | DupsChange::Groups | DupsChange::Message);
    Core::runDetached(measureRemoved(), u"Misura dei duplicati rimossi"_s);
}

void DuplicatesController::chooseRule(KeepRule rule)
{
    if (rule == m_rule)
        return;
    m_rule = rule;
    emit changed(DupsChange::Rule);
}

void DuplicatesController::setBusy(bool busy)
{
    m_busy = busy;
    emit changed(DupsChange::Busy);
}

QCoro::Task<> DuplicatesController::search()
{
    if (m_busy)
        co_return;
    QPointer<DuplicatesController> self(this);
    setBusy(true);
    m_groups.reset();
    m_message.reset();
    m_progress = 0.0;
    emit changed(DupsChange::Groups | DupsChange::Message | DupsChange::Progress);
    // Runs on every way out, an exception from the search included, so the page cannot stay busy.
    // It holds the QPointer, not `this`, because the frame can outlive the controller.
    auto done = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    QCoro::Task<QList<DupGroup>> searching = findDuplicates(
        phoneFolder(),
        [self](double fraction) {
            if (!self)
                return;
            self->m_progress = fraction;
            emit self->changed(DupsChange::Progress);
        },
        m_budget);
    QList<DupGroup> found = co_await std::move(searching);
    if (!self)
        co_return;
    m_groups = std::move(found);
    emit changed(DupsChange::Groups);
}

QCoro::Task<> DuplicatesController::remove()
{
    // Groups that are none mean no finished search; an empty list passes and simply moves nothing.
    if (m_busy || !m_groups)
        co_return;
    QPointer<DuplicatesController> self(this);
    setBusy(true);
    auto done = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    // Groups and rule are passed by value: chooseRule() is open even while busy, and a change made
    // now must not affect the running removal.
    QCoro::Task<RemovalResult> removing = removeDuplicates(m_indexStore, phoneFolder(), *m_groups, m_rule);
    const RemovalResult result = co_await std::move(removing);
    if (!self)
        co_return;
    QCoro::Task<> measuring = measureRemoved();
    co_await std::move(measuring);
    if (!self)
        co_return;
    // The groups describe files as they were before the move, so a new removal needs a new search.
    // If the removal throws, this is not reached and they stay.
    m_groups.reset();
    m_message = removalSummary(result);
    emit changed(DupsChange::Groups | DupsChange::Message);
}

QCoro::Task<> DuplicatesController::measureRemoved()
{
    QPointer<DuplicatesController> self(this);
    // Each call takes a new number, and only the latest may store its size. If measurement 1 for
    // one phone ends after measurement 2 for another has begun, 1 differs from 2 and its result is
    // dropped.
    const quint64 generation = ++m_measureGeneration;
    const QString removed = Core::Transfer::StoreLayout(phoneFolder()).removedDuplicatesFolder();
    QCoro::Task<qint64> measuring = Core::onWorker([removed] { return sizeOfFilesBelow(removed); });
    const qint64 size = co_await std::move(measuring);
    if (!self || generation != m_measureGeneration)
        co_return;
    m_removedSize = size;
    emit changed(DupsChange::RemovedSize);
}

qint64 sizeOfFilesBelow(const QString& folder)
{
    qint64 total = 0;
    // Without FollowSymlinks the iterator does not enter linked folders; NoSymLinks leaves
    // linked files out.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace Pc::Duplicates
