/*
 * Reads one path's type, size and modification time, through a single lstat on Unix and through
 * QFileInfo elsewhere.
 */
#include "core/filefacts.h"

#if defined(Q_OS_UNIX)
#include <QFile>

#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

namespace Core {

std::optional<FileFacts> fileFacts(const QString& path)
{
    FileFacts facts;
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    facts.type = S_ISREG(st.st_mode)   ? FileFacts::Type::File
                 : S_ISDIR(st.st_mode) ? FileFacts::Type::Folder
                 : S_ISLNK(st.st_mode) ? FileFacts::Type::Link
                                       : FileFacts::Type::Other;
    facts.size = qint64(st.st_size);
    // Nanoseconds are cut to whole milliseconds: 2 s and 345,678,901 ns give 2345.
    facts.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#else
    const QFileInfo info(path);
    // exists() follows a link, so one whose target is gone needs the second test to be reported at
    // all.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // The link test comes first because isFile() and isDir() answer for the target.
    facts.type = info.isSymLink() ? FileFacts::Type::Link
                 : info.isFile()  ? FileFacts::Type::File
                 : info.isDir()   ? FileFacts::Type::Folder
                                  : FileFacts::Type::Other;
    facts.size = info.size();
    facts.modifiedMs = info.lastModified().toMSecsSinceEpoch();
#endif
    return facts;
}

} // namespace Core
