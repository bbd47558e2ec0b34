#include "pc/privatestore.h"

#include "core/log.h"

#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace Pc {

#ifndef _WIN32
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

bool sharedFolder(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH | S_ISGID)) != 0;
}

} // namespace

void applyStoreAccess(const std::optional<QString>& chosenBackupFolder)
{
    const mode_t user = userMask();
    const bool shared = chosenBackupFolder && sharedFolder(*chosenBackupFolder);
    ::umask(shared ? user : (user | 077));
    if (shared)
        Core::Log::i(u"Cartella dei backup condivisa: i file nuovi seguono la maschera dell'utente"_s);
}
#else
void applyStoreAccess(const std::optional<QString>&) {}
#endif

} // namespace Pc
