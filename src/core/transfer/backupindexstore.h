#pragma once
// The backup indexes of one program: one shared BackupIndex per phone folder, read from its
// file at first use and kept for the store's life, and the writes of their files. Owned by
// the program's composition (the PC's home controller, the phone's server, a tool command)
// and handed to whoever reads or changes an index, so that they all see one memory.
//
// Event-loop thread only; loads and merges of one folder run one after another, so the
// file always matches the memory's order of changes. Made with std::make_shared: a merge
// keeps the store alive until its write is done.
#include "core/transfer/backupindex.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>

namespace Core {
class SerialLock;
}

namespace Core::Transfer {

class BackupIndexStore : public std::enable_shared_from_this<BackupIndexStore> {
public:
    using Updates = BackupIndex::Updates;

    BackupIndexStore();
    ~BackupIndexStore();
    BackupIndexStore(const BackupIndexStore&) = delete;
    BackupIndexStore& operator=(const BackupIndexStore&) = delete;

    // The shared index of the folder; the first call reads the file (on a worker).
    QCoro::Task<std::shared_ptr<BackupIndex>> load(QString phoneFolder);
    // Puts the updates into the shared index and records the changed ones in the file.
    // File-system failures are logged, never thrown; the memory then drops the changes
    // again, so that it never holds what the file does not.
    QCoro::Task<void> merge(QString phoneFolder, Updates updates);
    // Why the file could not be written: the words for the log (with the path) and the
    // operating system's error code, 0 when the failure was not the system's.
    struct WriteFailure {
        QString reason;
        int osError = 0;
    };
    // The same, and the lines are on the disk (synced) before it answers true; false when
    // they could not be written (logged, and told in `failure` when given).
    QCoro::Task<bool> mergeDurably(QString phoneFolder, Updates updates, WriteFailure* failure = nullptr);

private:
    QCoro::Task<std::shared_ptr<BackupIndex>> loadLocked(QString key);
    QCoro::Task<bool> mergeInto(QString phoneFolder, Updates updates, bool durable, WriteFailure* failure);
    SerialLock& lockFor(const QString& key);

    QHash<QString, std::shared_ptr<BackupIndex>> m_indexes;
    QHash<QString, std::shared_ptr<SerialLock>> m_locks;
};

} // namespace Core::Transfer
