#pragma once
// Replacing a file so that a reader, a crash or a power cut leaves either the old or the
// new complete content: the bytes go to the sibling `path + ".tmp"`, are flushed to the
// disk, and only then is the sibling renamed over `path`.
#include <QByteArray>
#include <QString>

class QSaveFile;

namespace Core {

// Who may read the written file. OwnerOnly (0600 on POSIX) is set before any byte is
// written, and holds after every rewrite whatever mode the replaced file had.
enum class FileAccess { Default, OwnerOnly };

// Throws FileSystemError; on failure the old file is untouched.
void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Default);

// QSaveFile::commit() that also fails when the last buffered bytes cannot be written:
// Qt 6.4's commit() misses a failed flush of its write buffer (a full disk), and would
// put a cut file in place of the old one.
bool commitWhole(QSaveFile& file);

} // namespace Core
