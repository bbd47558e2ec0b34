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
    return relativePath.isEmpty() || relativePath.section(u'/', 0, 0).startsWith(u".vellmora"_s) ||
           relativePath.endsWith(PART_SUFFIX);
}

} // namespace

StorePlacement::StorePlacement(QString phoneFolder, std::shared_ptr<const BackupIndex> index)
    : m_phoneFolder(std::move(phoneFolder)), m_index(std::move(index))
{
}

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
        const QString candidate = folder.isEmpty() ? StorePaths::numberedName(name, n)
                                                   : folder + u'/' + StorePaths::numberedName(name, n);
        const auto owner = ownerOf(candidate);
        // The first name whose stored file came from this phone file, or that nobody holds.
        // The plain name stays the file's own when nothing tells who holds it (a file
        // stored without its original path), as before names were told apart.
        if (owner ? *owner == *original : n == 0 || !isTaken(candidate)) {
            m_claims.insert(candidate, *original);
            return candidate;
        }
    }
    return std::nullopt;
}

QString StorePlacement::pathIn(const QString& phoneFolder, const QString& relativePath)
{
    return QDir(phoneFolder).filePath(relativePath);
}

bool StorePlacement::holds(const QString& phoneFolder, const QString& relativePath, qint64 size,
                           const std::optional<QDateTime>& modified, RealFolderMemo& folders)
{
    return folders.isReal(phoneFolder, StorePaths::folderOf(relativePath)) &&
           StorePaths::sameFile(pathIn(phoneFolder, relativePath), size, modified);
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

std::optional<QString> StorePlacement::ownerOf(const QString& relativePath) const
{
    const auto claimed = m_claims.constFind(relativePath);
    if (claimed != m_claims.constEnd())
        return *claimed;
    const Json* entry = m_index ? m_index->find(relativePath) : nullptr;
    return entry ? jsonOptString(*entry, "p") : std::nullopt;
}

bool StorePlacement::isTaken(const QString& relativePath) const
{
    const QString path = pathOf(relativePath);
    return fileFacts(path).has_value() || fileFacts(StorePaths::workFileFor(path)).has_value();
}

} // namespace Core::Transfer
