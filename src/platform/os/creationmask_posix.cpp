#include "platform/os/creationmask.h"

#include <QFile>

#include <sys/stat.h>

namespace Platform {
namespace {

// The mask the program was started with, read once (umask can only be read by setting it).
mode_t userMask()
{
    static const mode_t mask = [] {
        const mode_t previous = ::umask(077);
        ::umask(previous);
        return previous;
    }();
    return mask;
}

} // namespace

bool isSharedFolder(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH | S_ISGID)) != 0;
}

void makeNewFilesPrivate(bool isPrivate)
{
    const mode_t user = userMask();
    ::umask(isPrivate ? (user | 077) : user);
}

} // namespace Platform
