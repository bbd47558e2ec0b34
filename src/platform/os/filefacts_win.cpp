#include "platform/os/filefacts.h"

#include <QDateTime>
#include <QFileInfo>

namespace Platform {

std::optional<FileFacts> fileFacts(const QString& path)
{
    FileFacts facts;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    facts.type = info.isSymLink() ? FileFacts::Type::Link
                 : info.isFile()  ? FileFacts::Type::File
                 : info.isDir()   ? FileFacts::Type::Folder
                                  : FileFacts::Type::Other;
    facts.size = info.size();
    facts.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    return facts;
}

} // namespace Platform
