#pragma once
// Replacing a file so that a reader, a crash or a power cut leaves either the old or the
// new complete content: the bytes go to the sibling `path + ".tmp"`, are flushed to the
// disk, and only then is the sibling renamed over `path`; the folder is synced after the
// rename, so that the new name itself survives a power cut.
#include <QByteArray>
#include <QString>

class QSaveFile;

namespace Core {

// Who may read the written file. OwnerOnly (0600 on POSIX) is set before any byte is
// written, and holds after every rewrite whatever mode the replaced file had.
enum class FileAccess { Default, OwnerOnly };

// Throws FileSystemError; on failure the old file is untouched.
void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Default);

// Renames `from` over `to` so that a power cut afterwards leaves the complete new file:
// the content of `from` is synced first, then renamed (replacing `to` in one step), then
// the folder of `to` is synced. Returns 0 or the OS error code; on failure `from` is left.
int renameDurably(const QString& from, const QString& to);

// Makes the name of a file just created or renamed survive a power cut: syncs the folder
// that holds it. Returns 0 or the OS error code.
int syncFolderOf(const QString& path);

// QSaveFile::commit() that also fails when the last buffered bytes cannot be written:
// Qt 6.4's commit() misses a failed flush of its write buffer (a full disk), and would
// put a cut file in place of the old one. The file's folder is synced after the commit's
// rename, so the new file survives a power cut.
bool commitWhole(QSaveFile& file);

} // namespace Core
