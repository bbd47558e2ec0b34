#include "core/transfer/backupindexstore.h"

#include "core/atomicfile.h"
#include "core/diskfull.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/seriallock.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"
#include "core/transfer/storepaths.h"
#include "platform/os/durablesync.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <optional>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

namespace {

QString keyOf(const QString& phoneFolder)
{
    return QDir::cleanPath(phoneFolder);
}

using Platform::RealFolder;

// The index file of a phone folder, opened without following a link anywhere below the
// backup root; -1 when it cannot be.
int openIndexFile(const RealFolder& folder, RealFolder::Access access)
{
    int error = 0;
    return folder.openFile(INDEX_FILE_NAME, access, &error);
}

BackupIndex readIndexFile(const QString& phoneFolder)
{
    if (!StorePaths::isRealStoreFolder(phoneFolder, {}))
        return {};
    QFile file;
    const int fd = openIndexFile(StorePaths::openStoreFolder(phoneFolder, {}, false), RealFolder::Access::Read);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {}; // a missing (or unreadable) file is an empty index
    const QByteArray text = file.readAll();
    BackupIndex index = BackupIndex::parse(text);
    index.setEndsWithLineFeed(text.isEmpty() || text.endsWith('\n'));
    return index;
}

// True when the file's last line lacks its line feed (an append cut short by a full
// disk): the next line must not be glued onto it.
bool endsMidLine(const RealFolder& folder)
{
    QFile file;
    const int fd = openIndexFile(folder, RealFolder::Access::Read);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || file.size() == 0)
        return false;
    char last = '\n';
    return file.seek(file.size() - 1) && file.getChar(&last) && last != '\n';
}

// Writes the lines; returns why it failed. The file's end is looked at before an append
// only when this process did not write it last (lineFeedKnown).
// With durable, an append is synced (a rewrite always is, by its atomic replace).
std::optional<BackupIndexStore::WriteFailure> writeIndex(const QString& phoneFolder, const QByteArray& lines,
                                                         bool rewrite, bool lineFeedKnown, bool durable)
{
    using Failure = BackupIndexStore::WriteFailure;
    const QString where = u" ("_s + StoreLayout(phoneFolder).indexFile() + u')';
    const auto osFailure = [&where](const QString& what, int code) {
        return Failure{what + qt_error_string(code) + where, code};
    };
    try {
        const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, {}, true);
        if (rewrite) {
            // The rename replaces a link at the index's name instead of writing through it.
            writeFileAtomically(folder.path() + u'/' + INDEX_FILE_NAME, lines);
            return std::nullopt;
        }
        const QByteArray text = !lineFeedKnown && endsMidLine(folder) ? '\n' + lines : lines;
        QFile file;
        int error = 0;
        const int fd = folder.openFile(INDEX_FILE_NAME, RealFolder::Access::AppendOrCreate, &error);
        if (fd < 0)
            return osFailure(u"impossibile aprire l'indice: "_s, error);
        // Unbuffered: every write is the system's own, so that its error code is the one kept.
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                       QFileDevice::AutoCloseHandle))
            return Failure{file.errorString() + where, 0};
        clearLastOsError();
        if (file.write(text) != text.size()) {
            int code = lastOsError();
            // Qt reports ENOSPC as a resource error, also when errno is no longer at hand.
            if (code == 0 && file.error() == QFileDevice::ResourceError)
                code = ENOSPC;
            if (code == 0)
                return Failure{u"impossibile scrivere l'indice: "_s + file.errorString() + where, 0};
            return osFailure(isDiskFullCode(code) ? u"disco pieno: "_s : u"impossibile scrivere l'indice: "_s, code);
        }
        if (durable) {
            if (const int synced = Platform::syncFile(file.handle()))
                return osFailure(u"impossibile scrivere l'indice sul disco: "_s, synced);
            // A new index file is a new name in the phone folder.
            if (const int synced = folder.sync())
                return osFailure(u"impossibile scrivere l'indice sul disco: "_s, synced);
        }
        return std::nullopt;
    } catch (const FileSystemError& e) {
        return Failure{e.message() + (e.osError() ? u": "_s + qt_error_string(e.osError()) : QString()) + u" ("_s
                           + e.path() + u')',
                       e.osError()};
    } catch (const VellmoraError& e) {
        return Failure{e.message() + where, 0};
    } catch (const std::exception& e) {
        return Failure{QString::fromUtf8(e.what()) + where, 0};
    }
}

} // namespace

BackupIndexStore::BackupIndexStore() = default;
BackupIndexStore::~BackupIndexStore() = default;

SerialLock& BackupIndexStore::lockFor(const QString& key)
{
    auto& slot = m_locks[key];
    if (!slot)
        slot = std::make_shared<SerialLock>();
    return *slot;
}

QCoro::Task<std::shared_ptr<BackupIndex>> BackupIndexStore::load(QString phoneFolder)
{
    const QString key = keyOf(phoneFolder);
    if (auto cached = m_indexes.value(key))
        co_return cached;
    const auto self = shared_from_this();
    auto guard = co_await lockFor(key).acquire();
    co_return co_await loadLocked(key);
}

QCoro::Task<std::shared_ptr<BackupIndex>> BackupIndexStore::loadLocked(QString key)
{
    if (auto cached = m_indexes.value(key))
        co_return cached;
    const auto self = shared_from_this();
    // The future is a named local: GCC 12 destroys a lambda temporary inside a
    // co_await expression twice.
    auto reading = QtConcurrent::run([key] { return readIndexFile(key); });
    BackupIndex read = co_await reading;
    auto index = std::make_shared<BackupIndex>(std::move(read));
    m_indexes.insert(key, index);
    co_return index;
}

QCoro::Task<void> BackupIndexStore::merge(QString phoneFolder, Updates updates)
{
    co_await mergeInto(std::move(phoneFolder), std::move(updates), false, nullptr);
}

QCoro::Task<bool> BackupIndexStore::mergeDurably(QString phoneFolder, Updates updates, WriteFailure* failure)
{
    co_return co_await mergeInto(std::move(phoneFolder), std::move(updates), true, failure);
}

QCoro::Task<bool> BackupIndexStore::mergeInto(QString phoneFolder, Updates updates, bool durable, WriteFailure* failure)
{
    const auto self = shared_from_this();
    const QString key = keyOf(phoneFolder);
    auto guard = co_await lockFor(key).acquire();
    const auto index = co_await loadLocked(key);

    QList<QString> changed;
    QHash<QString, std::optional<IndexEntry>> previous; // what a failed write puts back
    for (auto& [path, entry] : updates) {
        const IndexEntry* before = index->find(path);
        std::optional<IndexEntry> old = before ? std::optional<IndexEntry>(*before) : std::nullopt;
        if (index->put(path, std::move(entry)) && !previous.contains(path)) {
            previous.insert(path, std::move(old));
            changed << path;
        }
    }
    if (changed.isEmpty())
        co_return true;

    // Rewrite when the file carries more than twice its entries plus a slack of stale
    // lines; otherwise a backup only appends the few changed lines.
    const bool rewrite = index->m_lineCount + changed.size() > 2 * index->size() + BackupIndex::COMPACT_SLACK_LINES;
    std::string text;
    if (rewrite) {
        for (const auto& [path, entry] : index->m_entries)
            IndexEntryCodec::appendLine(text, path, entry);
    } else {
        for (const QString& path : changed)
            IndexEntryCodec::appendLine(text, path, *index->find(path));
    }
    const QByteArray lines = QByteArray::fromStdString(text);
    const bool lineFeedKnown = index->m_endsWithLineFeed;
    std::optional<WriteFailure> error;
    if (rewrite || durable) {
        // A sync waits for the disk: never on the event loop.
        auto writing = QtConcurrent::run([key, lines, rewrite, lineFeedKnown, durable] {
            return writeIndex(key, lines, rewrite, lineFeedKnown, durable);
        });
        error = co_await writing;
    } else {
        // An append of a few lines costs less than handing it to a worker and back, as the
        // received bytes themselves are written on this thread.
        error = writeIndex(key, lines, false, lineFeedKnown, false);
    }
    // A failed write may have left part of a line: the next append looks at the end again.
    index->m_endsWithLineFeed = !error;
    if (error) {
        Log::e(u"Indice del backup non aggiornato"_s, error->reason);
        if (failure)
            *failure = *error;
        // The memory follows the file: what was not written is not known either, so that a
        // store check or the next offer never trusts a line the disk does not hold.
        for (const QString& path : std::as_const(changed))
            index->restore(path, previous.value(path));
        co_return false;
    }
    index->m_lineCount = rewrite ? index->size() : index->m_lineCount + changed.size();
    co_return true;
}

} // namespace Core::Transfer
