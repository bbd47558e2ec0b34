#pragma once
// The store's side of one backup prepare-upload: where each offered file lives in the
// phone folder, whether the store already holds it, and from which byte its kept work
// file may be continued. Two phone names that become the same stored name (a:b and a_b,
// "COM1 " and COM1) are told apart by the original phone path that the index keeps for
// each stored file: the second one gets a free numbered name of its own. One per
// prepare-upload, on the receiver's event loop; the session code asks it for each file.
#include "core/transfer/backupindex.h"
#include "core/transfer/storepaths.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace Core::Transfer {

class StorePlacement {
public:
    StorePlacement(QString phoneFolder, std::shared_ptr<const BackupIndex> index);

    // The stored path ("/"-separated, relative to the phone folder) for an offered file
    // name and, when the phone gave it, the file's original path; none when the name
    // would land on the store's own files (the folder itself, ".vellmora..." at the top,
    // a ".part" work file).
    std::optional<QString> place(const QString& fileName, const std::optional<QString>& original);
    // The full path of a stored path.
    QString pathOf(const QString& relativePath) const { return pathIn(m_phoneFolder, relativePath); }
    static QString pathIn(const QString& phoneFolder, const QString& relativePath);
    // True when the store holds this file at relativePath: a regular file of that size
    // and time, reached through real folders only (as folders tells), with no work file
    // of its own beside it.
    // Both read only the disk, so that they may run on a worker.
    static bool holds(const QString& phoneFolder, const QString& relativePath, qint64 size,
                      const std::optional<QDateTime>& modified, RealFolderMemo& folders);
    // The length of the kept work file of relativePath when it belongs to this very file
    // (same announced size and time) and is shorter than it; else 0.
    static qint64 resumeOffset(const QString& phoneFolder, const QString& relativePath, qint64 size,
                               const std::optional<QDateTime>& modified, RealFolderMemo& folders);

    static constexpr int MAX_NUMBERED_NAMES = 1000;

private:
    // Whether the original path the store already gives relativePath (claimed in this
    // batch or kept in the index) is `original`; nullopt when none is known.
    std::optional<bool> isOwnedBy(const QString& relativePath, const QString& original) const;
    bool isTaken(const QString& relativePath) const;

    QString m_phoneFolder;
    std::shared_ptr<const BackupIndex> m_index;
    QHash<QString, QString> m_claims; // stored path -> original, placed in this batch
};

} // namespace Core::Transfer
