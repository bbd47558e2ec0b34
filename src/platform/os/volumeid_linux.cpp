/*
 * Builds a text id from the file system's own id or, when that is zero, from the device number.
 */
#include "platform/os/volumeid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>

using namespace Qt::StringLiterals;

namespace Platform {

std::optional<QString> volumeIdOf(const QString& path)
{
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs one folder at a time; at the root the parent equals the path itself, which ends the
    // loop.
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return std::nullopt;
        probe = parent;
    }
    const QByteArray native = QFile::encodeName(probe);
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) != 0)
        return std::nullopt;
    unsigned int fsid[2] = {0, 0};
    static_assert(sizeof(fsid) == sizeof(fs.f_fsid));
    // Copied as raw bytes because the fields of fsid_t have no portable names. The values 0x1a and
    // 0x2b give "fsid:1a:2b".
    std::memcpy(fsid, &fs.f_fsid, sizeof(fsid));
    if (fsid[0] != 0 || fsid[1] != 0)
        return u"fsid:%1:%2"_s.arg(fsid[0], 0, 16).arg(fsid[1], 0, 16);
    // File systems without an id of their own (tmpfs and the like): their device number.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    return u"dev:%1"_s.arg(qulonglong(st.st_dev), 0, 16);
}

} // namespace Platform
