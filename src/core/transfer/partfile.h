#pragma once
// The ".part" work file of one upload: written in the chunks in which the body arrives,
// never through a link, with the OS error code kept on failure so that a full disk can
// be told apart. Event-loop thread; one per upload.
#include "platform/os/realfolder.h"

#include <QFile>
#include <QString>

#include <functional>

namespace Core::Transfer {

class PartFile {
public:
    // The work file `name` in a folder reached without links. Continues the existing
    // work file at resumeAt (truncated there) when resumeAt > 0, else starts a new one in
    // place of whatever file was there. A link, a file shared by a hard link, or a work
    // file shorter than resumeAt is refused. Throws FileSystemError.
    PartFile(const Platform::RealFolder& folder, const QString& name, qint64 resumeAt);
    // The same for a path whose folder is taken as it is.
    PartFile(const QString& path, qint64 resumeAt);

    // Throws FileSystemError carrying the OS error code.
    void append(const QByteArray& chunk);
    qint64 length() const { return m_length; }
    // Hands the first `length` bytes already in the file to `sink` (a resumed upload's
    // digest covers the whole file), and goes back to the end.
    void replay(qint64 length, const std::function<void(QByteArrayView)>& sink);
    const QString& path() const { return m_path; }
    // Puts the bytes written so far on the disk (any thread, while no other call runs).
    // Throws FileSystemError carrying the OS error code.
    void sync();
    // The bytes written since the last sync (or since the start or resume point).
    qint64 unsynced() const { return m_length - m_syncedLength; }
    // The modification time of the file, set through the open handle.
    void setModified(const QDateTime& modified);
    void close();

private:
    void open(const Platform::RealFolder& folder, const QString& name, qint64 resumeAt);
    void adopt(int fd, QIODevice::OpenMode mode, int error, const QString& message);
    [[noreturn]] void fail(const QString& message) const;

    QString m_path;
    QFile m_file;
    qint64 m_length = 0;
    qint64 m_syncedLength = 0;
};

// Gives a complete, synced work file its final name in the folder (replacing whatever the
// target was, a link included, without writing into it) and syncs the folder, so that the
// name survives a power cut. 0 or the OS error code. Any thread.
int storeDurably(const Platform::RealFolder& folder, const QString& workName, const QString& targetName);

} // namespace Core::Transfer
