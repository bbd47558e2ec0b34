/*
 * Moves every copy but the kept one out of the way and records the moves in the backup index. The
 * index is loaded first, then a worker checks and moves the files, and finally the entries of the
 * copies that really moved are merged in one step. A copy that fails is logged and left out of
 * both the index update and the totals, so one bad file does not stop the rest.
 */
#include "pc/duplicates/removeduplicates.h"

#include "pc/duplicates/keeperof.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/fspath.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"
#include "platform/os/filemove.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <filesystem>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupIndex;
using Core::Transfer::IndexEntry;

namespace Pc::Duplicates {

namespace {

const QString PHONE_STORAGE_ROOT = u"/storage/emulated/0/"_s;

// Moving a file that is no longer the one the search compared could hide unique content
// among the removed copies, or leave a group with no copy in place.
bool unchangedSinceSearch(const QString& path, const DupFile& found)
{
    // isFile() follows links, so a link put in the file's place needs its own test. Size and time
    // must match the search exactly, as the content is not read again.
    const QFileInfo now(path);
    return now.isFile() && !now.isSymLink() && now.size() == found.size && now.lastModified() == found.modified;
}

// Throws when the copy was not moved. Once it is moved, a failure to give it back its
// time is only logged: the copy is counted and recorded, or the phone would send it again.
void moveCopy(const QString& phoneFolder, const DupFile& copy)
{
    const QString source = QDir(phoneFolder).filePath(copy.path);
    const QString target = Core::Transfer::StoreLayout(phoneFolder).removedCopyOf(copy.path);
    // A missing file would fail the next check as well; testing it first gives the log the more
    // exact reason.
    if (!QFileInfo::exists(source))
        throw Core::FileSystemError(u"il file non esiste più"_s, source);
    if (!unchangedSinceSearch(source, copy))
        throw Core::FileSystemError(u"il file è cambiato dopo la ricerca"_s, source);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw Core::FileSystemError(u"impossibile creare la cartella %1"_s.arg(QFileInfo(target).absolutePath()),
                                    target);
    if (const auto error = Platform::moveWithoutReplacing(source, target))
        throw Core::FileSystemError(*error, source);
    // The error_code overload reports a failure without throwing; an exception here would make the
    // caller treat a copy already moved as not moved. The time goes through from_sys because the
    // file clock may count from another epoch than the system clock.
    std::error_code ec;
    const auto when = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(copy.modified.toMSecsSinceEpoch()));
    std::filesystem::last_write_time(Core::toFsPath(target), std::chrono::file_clock::from_sys(when), ec);
    if (ec)
        Core::Log::e(u"Doppione "_s + copy.path + u": data di modifica non ripristinata"_s,
                     QString::fromLocal8Bit(ec.message().c_str()));
}

// Path and time already in the index win over those derived from the file. Without an entry
// (`existing` null), DCIM/a.jpg becomes /storage/emulated/0/DCIM/a.jpg and the time is the file's
// own, in UTC with milliseconds. `keptPath` names the copy that stood in place when this one was
// moved.
IndexEntry indexEntryFor(const IndexEntry* existing, const DupFile& copy, const QString& keptPath)
{
    const QString modified = existing ? existing->modified.value_or(QString()) : QString();
    IndexEntry entry;
    entry.phonePath = existing && existing->phonePath ? *existing->phonePath : PHONE_STORAGE_ROOT + copy.path;
    entry.size = copy.size;
    entry.modified = modified.isEmpty() ? copy.modified.toUTC().toString(Qt::ISODateWithMs) : modified;
    entry.removal = Core::Transfer::REMOVED_AS_DUPLICATE;
    entry.keptPath = keptPath;
    return entry;
}

struct MovedCopy {
    DupFile copy;
    QString keptPath;
};

// The file work, on a worker: each copy but the kept one goes; a copy that cannot be
// moved is logged and skipped.
QList<MovedCopy> moveAllButTheKept(const QString& phoneFolder, const QList<DupGroup>& groups, KeepRule rule)
{
    QList<MovedCopy> moved;
    for (const DupGroup& group : groups) {
        if (group.files.isEmpty())
            continue;
        const DupFile& kept = keeperOf(group, rule);
        // Checked once per group, before its first move. If the kept copy has changed or gone,
        // each other copy is refused below and the group stays as it is.
        const bool keptInPlace = unchangedSinceSearch(QDir(phoneFolder).filePath(kept.path), kept);
        for (const DupFile& copy : group.files) {
            // Compares addresses, not values: keeperOf() returns an element of this very list, so
            // exactly one is skipped.
            if (&copy == &kept)
                continue;
            try {
                // Thrown inside the try so that this refusal is logged and skipped like a failed
                // move.
                if (!keptInPlace)
                    throw Core::FileSystemError(u"la copia da tenere %1 è cambiata o non esiste più"_s.arg(kept.path),
                                                kept.path);
                moveCopy(phoneFolder, copy);
            } catch (const std::exception& e) {
                Core::Log::e(u"Doppione "_s + copy.path + u" non spostato"_s, e);
                continue;
            }
            moved.append({copy, kept.path});
        }
    }
    return moved;
}

} // namespace

// Parameters are taken by value because the coroutine suspends, and references could outlive what
// the caller passed.
QCoro::Task<RemovalResult> removeDuplicates(std::shared_ptr<Core::Transfer::BackupIndexStore> indexStore,
                                            QString phoneFolder, QList<DupGroup> groups, KeepRule rule)
{
    // Loading comes before the moves, so an exception here leaves all files in place. The shared
    // pointer keeps the index alive for the lookups after the worker is done.
    const std::shared_ptr<BackupIndex> index = co_await indexStore->load(phoneFolder);
    QCoro::Task<QList<MovedCopy>> moving = Core::onLongJobWorker(
        [phoneFolder, groups, rule] { return moveAllButTheKept(phoneFolder, groups, rule); });
    const QList<MovedCopy> moved = co_await std::move(moving);

    BackupIndex::Updates updates;
    RemovalResult result;
    for (const MovedCopy& m : moved) {
        updates.emplace_back(m.copy.path, indexEntryFor(index->find(m.copy.path), m.copy, m.keptPath));
        ++result.moved;
        // The size is the one found by the search, which moveCopy() confirmed just before moving.
        result.bytes += m.copy.size;
    }
    // Awaited before returning, so the caller gets the totals only once the merge has ended.
    co_await indexStore->merge(phoneFolder, std::move(updates));
    Core::Log::i(u"Duplicati: %1 file spostati in \"%2\" (%3)"_s.arg(result.moved)
                     .arg(Core::Transfer::REMOVED_DUPLICATES_FOLDER, Core::formatBytes(double(result.bytes))));
    co_return result;
}

} // namespace Pc::Duplicates
