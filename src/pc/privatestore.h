#pragma once
// What the PC stores (backups, received files, exports) is readable by its owner only:
// files 0600 and folders 0700 (the process's file-creation mask), since backups hold
// messages, contacts and photos. Unless the user chose a backup folder meant to be shared:
// one whose own mode lets its group or others write, or passes its group on (setgid); there
// new files follow the user's own mask. Nothing on Windows, where the user's folders keep
// other users out.

#include <QString>

#include <optional>

namespace Pc {

// Sets the mask for the backup folder the user chose (none: the default folder). Called
// with none before the services start, then once the settings are read and whenever the
// backup folder changes.
void applyStoreAccess(const std::optional<QString>& chosenBackupFolder);

} // namespace Pc
