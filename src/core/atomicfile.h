#pragma once
// Replacing a file so that a reader, a crash or a power cut leaves either the old or the
// new complete content: the bytes go to the sibling `path + ".tmp"`, are flushed to the
// disk, and only then is the sibling renamed over `path`.
#include <QByteArray>
#include <QString>

namespace Core {

// Throws FileSystemError; on failure the old file is untouched.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace Core
