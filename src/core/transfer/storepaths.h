#pragma once
// The rules that turn names and paths sent by a phone into places inside the backup
// store, and the small file checks of the upload routes. Static and thread-free; the
// receiver's handlers call them on its event loop.
#include "platform/os/realfolder.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace Core::Transfer {

class StorePaths {
public:
    // The folder-name rule, and then an empty result, "." or ".." becomes "senza_nome".
    static QString safeName(const QString& name);
    // Segments split at "/" and "\", empty, "." and ".." dropped, each made safe, joined
    // with "/". The empty result addresses the folder itself.
    static QString safeRelativePath(const QString& path);
    // The first of name, "base (1).ext", "base (2).ext", ... in folder that neither exists
    // (links included) nor is in reserved (full paths of names chosen by uploads in flight).
    static QString freeName(const QString& folder, const QString& name, const QSet<QString>& reserved = {});
    // The n-th name freeName tries: the name itself for 0, then "base (n).ext".
    static QString numberedName(const QString& name, int n);
    // The work file's name beside a file name: name + ".part", or, when that would not
    // fit in a folder entry (255 bytes), a shortened name with a digest of the full one,
    // still ending in ".part" so that every reader of the store skips it.
    static QString workFileName(const QString& name);
    // The work file's path beside a path.
    static QString workFileFor(const QString& path);
    // 16 bytes of the system's secure random source as 32 lower-case hexadecimal digits.
    static QString randomId();
    // An existing regular file (not a link) of exactly size bytes whose modification time
    // is, when given, within 2 whole seconds of modified.
    static bool sameFile(const QString& path, qint64 size, const std::optional<QDateTime>& modified);
    // A file-system error that says the disk is full (Windows 112 and 39, POSIX ENOSPC 28).
    static bool isDiskFull(const std::exception& error);
    // For a target inside "Backup WhatsApp/<label>/<stamp>/...": when another stamp folder
    // of the same label holds the same file, puts it at the target as a hard link (a copy
    // when the file system cannot link) and answers true.
    static bool linkFromOtherVersion(const QString& target, qint64 size, const std::optional<QDateTime>& modified);
    // Its two halves: the same file of another stamp folder (its full path), looked for
    // without writing anything; and the link (or copy) of that file at the target, with
    // the target's folder made when missing.
    static std::optional<QString> otherVersionOf(const QString& target, qint64 size,
                                                 const std::optional<QDateTime>& modified);
    static bool linkOtherVersion(const QString& source, const QString& target, const std::optional<QDateTime>& modified);

    // The folder at relativeFolder ("/"-separated) in a phone folder, opened so that the
    // phone folder and every segment below it is a real folder, never a link or junction
    // (the backup root above them is the user's choice and is followed). Missing folders
    // are created when create is true. Throws FileSystemError.
    static Platform::RealFolder openStoreFolder(const QString& phoneFolder, const QString& relativeFolder, bool create);
    // True when openStoreFolder would open it without creating anything.
    static bool isRealStoreFolder(const QString& phoneFolder, const QString& relativeFolder);
    // The "/"-separated folder part of a relative path ("" for a top-level name).
    static QString folderOf(const QString& relativePath);

    // True when path names a symbolic link (the store is never written through one).
    static bool isLink(const QString& path);
    // Sets a file's modification time; false when that fails.
    static bool setModified(const QString& path, const QDateTime& modified);

    // Tests: run before each hard link of linkFromOtherVersion, on the thread that links;
    // false makes the link fail as on disks that cannot link (FAT, exFAT). Empty: none.
    static void setHardLinkHookForTests(std::function<bool()> hook);
};

// Which store folders were found real during one pass over many files, most of which share
// a few folders: each folder's chain of real folders is opened once instead of per file.
// A folder made during the pass still counts as missing; its files are then only asked for
// again, never taken as stored.
class RealFolderMemo {
public:
    bool isReal(const QString& phoneFolder, const QString& relativeFolder);

private:
    QHash<QString, bool> m_known; // phone folder and relative folder, joined by a line feed
};

} // namespace Core::Transfer
