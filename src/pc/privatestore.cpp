/*
 * Maps the chosen backup folder to the process's file-creation mask.
 */
#include "pc/privatestore.h"

#include "core/log.h"
#include "platform/os/creationmask.h"

using namespace Qt::StringLiterals;

namespace Pc {

void applyStoreAccess(const std::optional<QString>& chosenBackupFolder)
{
    const bool shared = chosenBackupFolder && Platform::isSharedFolder(*chosenBackupFolder);
    // Set in both cases, so that moving from a shared folder to a private one, or to none, makes
    // new files private again.
    Platform::makeNewFilesPrivate(!shared);
    if (shared)
        Core::Log::i(u"Cartella dei backup condivisa: i file nuovi seguono la maschera dell'utente"_s);
}

} // namespace Pc
