#include "platform/os/folderlisting.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// The name as text, or a null string when it is not valid UTF-8 (Qt would turn the bad
// bytes into U+FFFD, a different name, or the name of a different file).
QString decodedName(const char* raw)
{
    const QByteArrayView bytes(raw);
    QString name = QString::fromUtf8(bytes);
    if (name.contains(QChar::ReplacementCharacter) && name.toUtf8() != bytes)
        return {};
    return name;
}

FolderEntry::Type typeOf(mode_t mode)
{
    return S_ISREG(mode)   ? FolderEntry::Type::File
           : S_ISDIR(mode) ? FolderEntry::Type::Folder
                           : FolderEntry::Type::Other;
}

} // namespace

FolderListing listFolder(const QString& path)
{
    FolderListing listing;
    const QByteArray native = QFile::encodeName(path);
    // The same test as QFileInfo::isReadable() and isExecutable(): a folder without search
    // permission lists its names but none can be examined.
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return listing;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return listing;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return listing;
    }
    listing.readable = true;
    while (const dirent* found = ::readdir(dir)) {
        const char* raw = found->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        FolderEntry entry;
        entry.name = decodedName(raw);
        if (entry.name.isNull())
            continue;
        const unsigned char known = found->d_type;
        if (known == DT_DIR) {
            entry.type = FolderEntry::Type::Folder;
        } else if (known != DT_REG && known != DT_UNKNOWN) {
            entry.type = FolderEntry::Type::Other;
        } else {
            struct stat st {};
            if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            entry.type = typeOf(st.st_mode);
            entry.size = qint64(st.st_size);
            entry.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return listing;
}

} // namespace Platform
