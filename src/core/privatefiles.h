#pragma once
// Files and folders that only the current user may read: the device's private key, the
// settings with the paired devices' tokens, and decrypted working copies of chats. On
// POSIX systems that is mode 0600 for files and 0700 for folders; on Windows the user's
// profile folders already keep other users out, and these calls only set what Qt maps.
#include <QString>

namespace Core {

// Sets the file to owner read/write only. Throws FileSystemError.
void restrictToOwner(const QString& filePath);

// Creates a new, empty folder in the system's temporary folder whose name starts with
// `prefix`, readable by the owner only, and returns its absolute path. The caller owns
// its removal. Throws FileSystemError.
QString makePrivateTempDir(const QString& prefix);

// Deletes, with their contents, the folders directly inside `tempDir` (the system's
// temporary folder when empty) whose names start with `prefix` and that belong to the user
// running the program: working copies a crash left behind. Every error is ignored.
void removeOwnTempDirs(const QString& prefix, const QString& tempDir = {});

// Creates the folder (with its parents) when it is missing and makes it owner-only.
// Throws FileSystemError.
void makePrivateDir(const QString& path);

} // namespace Core
