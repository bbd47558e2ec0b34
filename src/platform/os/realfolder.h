#pragma once
// A folder reached from a trusted base one real folder at a time: no segment below the
// base may be a symbolic link or a junction, so nothing opened through it lies outside
// the base, even when a folder is swapped for a link meanwhile (POSIX: a chain of openat
// with O_NOFOLLOW, the last one kept open; Windows: every segment held open without
// delete sharing, so it cannot be replaced, and checked for reparse points).
// Used by the backup store for everything a phone can make it read or write. One owner;
// any thread.
#include <QString>
#include <QStringList>

#include <memory>

namespace Platform {

class RealFolder {
public:
    enum class Create { No, Missing };
    enum class Access {
        Read,          // an existing regular file
        ReadWrite,     // an existing regular file
        CreateNew,     // fails when the name exists (a link included)
        AppendOrCreate // an existing regular file, or a new one
    };

    RealFolder();
    RealFolder(RealFolder&& other) noexcept;
    RealFolder& operator=(RealFolder&& other) noexcept;
    ~RealFolder();

    // base is followed as it is (the user chose it); each segment must be a real folder,
    // created when missing with Create::Missing. On failure isOpen() is false and
    // error() gives the OS error code.
    static RealFolder open(const QString& base, const QStringList& segments, Create create);

    bool isOpen() const;
    int error() const { return m_error; }
    // base and segments joined by "/".
    const QString& path() const { return m_path; }

    // A file of this folder, never through a link at its name: a C runtime file
    // descriptor for QFile::open(int, ..., AutoCloseHandle), or -1 with the OS error
    // code in *error.
    int openFile(const QString& name, Access access, int* error) const;
    // Renames within this folder, replacing the target; 0 or the OS error code.
    int rename(const QString& from, const QString& to) const;
    // 0 or the OS error code (a missing name included).
    int remove(const QString& name) const;
    // Makes the names created, renamed or removed in this folder survive a power cut;
    // 0 or the OS error code.
    int sync() const;

    // The number of names an open file has (hard links); -1 when unknown.
    static int linkCount(int fd);
    // The error code of a name that is a link or a junction (or no folder where a folder
    // must be), as the calls above give it.
    static bool isLinkRefusal(int code);

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    QString m_path;
    int m_error = 0;
};

} // namespace Platform
