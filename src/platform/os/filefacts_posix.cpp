#include "platform/os/filefacts.h"

#include <QFile>

#include <sys/stat.h>

namespace Platform {

std::optional<FileFacts> fileFacts(const QString& path)
{
    FileFacts facts;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    facts.type = S_ISREG(st.st_mode)   ? FileFacts::Type::File
                 : S_ISDIR(st.st_mode) ? FileFacts::Type::Folder
                 : S_ISLNK(st.st_mode) ? FileFacts::Type::Link
                                       : FileFacts::Type::Other;
    facts.size = qint64(st.st_size);
    facts.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return facts;
}

} // namespace Platform
