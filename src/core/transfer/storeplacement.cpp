#include "core/transfer/storeplacement.h"

#include "core/filefacts.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/partrecords.h"
#include "core/transfer/storepaths.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// Names that would land on the store's own files: the phone folder itself, its index
// and records (".vellmora..." at the top) or another file's work file.
bool isStoreName(const QString& relativePath)
{
    // A path that starts with ".vellmora" has a first segment that does.
    return relativePath.isEmpty() || relativePath.startsWith(u".vellmora"_s) || relativePath.endsWith(PART_SUFFIX);
}

} // namespace

StorePlacement::StorePlacement(QString phoneFolder, std::shared_ptr<const BackupIndex> index)
    : m_phoneFolder(std::move(phoneFolder)), m_index(std::move(index))
{}

std::optional<QString> StorePlacement::place(const QString& fileName, const std::optional<QString>& original)
{
    const QString relative = StorePaths::safeRelativePath(fileName);
    if (isStoreName(relative))
        return std::nullopt;
    if (!original)
        return relative; // nothing tells this file apart from another of the same stored name
    const QString folder = StorePaths::folderOf(relative);
    const QString name = folder.isEmpty() ? relative : relative.mid(folder.size() + 1);
    for (int n = 0; n < MAX_NUMBERED_NAMES; ++n) {
        const QString candidate = n == 0             ? relative
                                  : folder.isEmpty() ? StorePaths::numberedName(name, n)
                                                     : folder + u'/' + StorePaths::numberedName(name, n);
        const auto owned = isOwnedBy(candidate, *original);
        // The first name whose stored file came from this phone file, or that nobody holds.
        // The plain name stays the file's own when nothing tells who holds it (a file
        // stored without its original path), as before names were told apart.
        if (owned ? *owned : n == 0 || !isTaken(candidate)) {
            m_claims.insert(candidate, *original);
            return candidate;
        }
    }
    return std::nullopt;
}

QString StorePlacement::pathIn(const QString& phoneFolder, const QString& relativePath)
{
    // The common case needs no QDir, which costs more than the rest of a file's check: a
    // plain folder and a placed path (never absolute) are just joined.
    const bool plainFolder = !phoneFolder.isEmpty() && !phoneFolder.endsWith(u'/') && !phoneFolder.contains(u'\\');
    const bool plainRelative = !relativePath.isEmpty() && !relativePath.startsWith(u'/')
                               && !relativePath.contains(u':');
    if (plainFolder && plainRelative)
        return phoneFolder + u'/' + relativePath;
    return QDir(phoneFolder).filePath(relativePath);
}

bool StorePlacement::holds(const QString& phoneFolder, const QString& relativePath, qint64 size,
                           const std::optional<QDateTime>& modified, RealFolderMemo& folders)
{
    if (!folders.isReal(phoneFolder, StorePaths::folderOf(relativePath)))
        return false;
    const QString path = pathIn(phoneFolder, relativePath);
    // A complete work file beside it: the PC stopped between recording the new version's
    // digest and renaming it into place, so the file there may be the old version.
    return StorePaths::sameFile(path, size, modified) && !fileFacts(StorePaths::workFileFor(path));
}

qint64 StorePlacement::resumeOffset(const QString& phoneFolder, const QString& relativePath, qint64 size,
                                    const std::optional<QDateTime>& modified, RealFolderMemo& folders)
{
    if (!folders.isReal(phoneFolder, StorePaths::folderOf(relativePath)))
        return 0;
    const auto work = fileFacts(StorePaths::workFileFor(pathIn(phoneFolder, relativePath)));
    if (!work || work->type != FileFacts::Type::File || work->size < 1 || work->size >= size)
        return 0;
    return PartRecords::belongsTo(phoneFolder, relativePath, size, modified) ? work->size : 0;
}

std::optional<bool> StorePlacement::isOwnedBy(const QString& relativePath, const QString& original) const
{
    const auto claimed = m_claims.constFind(relativePath);
    if (claimed != m_claims.constEnd())
        return *claimed == original;
    const IndexEntry* entry = m_index ? m_index->find(relativePath) : nullptr;
    if (!entry || !entry->phonePath)
        return std::nullopt;
    return *entry->phonePath == original;
}

bool StorePlacement::isTaken(const QString& relativePath) const
{
    const QString path = pathOf(relativePath);
    return fileFacts(path).has_value() || fileFacts(StorePaths::workFileFor(path)).has_value();
}

} // namespace Core::Transfer
