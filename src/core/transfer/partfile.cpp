/*
 * Writes incoming bytes to a work file that can be resumed and later renamed to its target. Both
 * constructors lead to open(), which continues an existing file at an offset or creates a new one,
 * and adopt() hands the descriptor to m_file. append() advances m_length; sync() records in
 * m_syncedLength how much of that has reached the disk. Failed reads, writes and syncs throw
 * FileSystemError, while storeDurably() returns an error code.
 */
#include "core/transfer/partfile.h"

#include "core/diskfull.h"
#include "core/errors.h"
#include "core/filefacts.h"
#include "platform/os/durablesync.h"

#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

using Platform::RealFolder;

} // namespace

PartFile::PartFile(const RealFolder& folder, const QString& name, qint64 resumeAt) : m_path(folder.path() + u'/' + name)
{
    open(folder, name, resumeAt);
}

PartFile::PartFile(const QString& path, qint64 resumeAt) : m_path(path)
{
    const QFileInfo info(path);
    open(RealFolder::open(info.absolutePath(), {}, RealFolder::Create::No), info.fileName(), resumeAt);
}

void PartFile::open(const RealFolder& folder, const QString& name, qint64 resumeAt)
{
    m_file.setFileName(m_path);
    int error = 0;
    if (resumeAt > 0) {
        const int fd = folder.openFile(name, RealFolder::Access::ReadWrite, &error);
        if (fd < 0 && RealFolder::isLinkRefusal(error))
            throw FileSystemError(u"Il file di lavoro è un collegamento: rifiutato"_s, m_path, error);
        // Throws on a negative fd, so linkCount below gets a valid one; from here m_file owns it.
        adopt(fd, QIODevice::ReadWrite, error, u"Impossibile aprire il file di lavoro"_s);
        if (RealFolder::linkCount(fd) != 1) {
            // Shared with another name: never continued in place; the next offer starts over.
            m_file.close();
            folder.remove(name);
            throw FileSystemError(u"Il file di lavoro non si può riprendere"_s, m_path);
        }
        // With resumeAt 1000, a file of 1500 bytes is cut to 1000 and one of 800 is refused.
        if (m_file.size() < resumeAt)
            throw FileSystemError(u"Il file di lavoro è più corto della ripresa"_s, m_path);
        if (!m_file.resize(resumeAt) || !m_file.seek(resumeAt))
            fail(u"Impossibile riprendere il file di lavoro"_s);
        m_length = resumeAt;
        m_syncedLength = resumeAt;
        return;
    }
    const auto existing = fileFacts(m_path);
    if (existing && existing->type == FileFacts::Type::Link)
        throw FileSystemError(u"Il file di lavoro è un collegamento: rifiutato"_s, m_path);
    // Unlinking first drops a file shared by a hard link instead of writing into it. A name
    // that appears meanwhile makes the exclusive create below fail, never write through it.
    if (existing)
        folder.remove(name);
    const int fd = folder.openFile(name, RealFolder::Access::CreateNew, &error);
    adopt(fd, QIODevice::WriteOnly, error, u"Impossibile creare il file di lavoro"_s);
}

void PartFile::adopt(int fd, QIODevice::OpenMode mode, int error, const QString& message)
{
    if (fd < 0)
        throw FileSystemError(message + u": "_s + qt_error_string(error), m_path, error);
    // Unbuffered, so that no bytes wait in a Qt buffer when sync() works on the raw handle.
    if (!m_file.open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        fail(message);
}

void PartFile::append(const QByteArray& chunk)
{
    qsizetype done = 0;
    // A write may take only part of the chunk: if 60 of 100 bytes go first, the next round writes
    // the other 40.
    while (done < chunk.size()) {
        // Keeps fail() from reporting a code left by an earlier call.
        clearLastOsError();
        const qint64 n = m_file.write(chunk.constData() + done, chunk.size() - done);
        if (n <= 0)
            fail(u"Scrittura del file di lavoro non riuscita"_s);
        done += n;
        m_length += n;
    }
}

// Needs a resumed file, as a newly created one is open for writing only. The sink's view points
// into a buffer that the next piece overwrites, so the sink must copy what it keeps.
void PartFile::replay(qint64 length, const std::function<void(QByteArrayView)>& sink)
{
    if (length <= 0)
        return;
    constexpr qint64 PIECE = 1 << 20;
    QByteArray buffer(qsizetype(std::min(PIECE, length)), Qt::Uninitialized);
    if (!m_file.seek(0))
        fail(u"Lettura del file di lavoro non riuscita"_s);
    for (qint64 done = 0; done < length;) {
        const qint64 got = m_file.read(buffer.data(), std::min<qint64>(buffer.size(), length - done));
        if (got <= 0)
            fail(u"Lettura del file di lavoro non riuscita"_s);
        sink(QByteArrayView(buffer.constData(), got));
        done += got;
    }
    // Back to the end of the data, or the next append would overwrite bytes just read.
    if (!m_file.seek(m_length))
        fail(u"Impossibile riprendere il file di lavoro"_s);
}

void PartFile::setModified(const QDateTime& modified)
{
    m_file.setFileTime(modified, QFileDevice::FileModificationTime);
}

void PartFile::sync()
{
    // Taken before the sync, so bytes appended after it began are not counted as synced.
    const qint64 length = m_length;
    if (const int error = Platform::syncFile(m_file.handle()))
        throw FileSystemError(u"Scrittura del file di lavoro sul disco non riuscita: "_s + qt_error_string(error),
                              m_path, error);
    m_syncedLength = length;
}

void PartFile::close()
{
    m_file.close();
}

// Syncs the folder, not the contents, which need sync() beforehand. An error from the folder sync
// comes after the rename, so the file then already has its target name.
int storeDurably(const RealFolder& folder, const QString& workName, const QString& targetName)
{
    if (const int error = folder.rename(workName, targetName))
        return error;
    return folder.sync();
}

void PartFile::fail(const QString& message) const
{
    // Read first, before building the message can change it.
    int code = lastOsError();
    // Qt reports ENOSPC as a resource error, also when errno is no longer at hand.
    if (code == 0 && m_file.error() == QFileDevice::ResourceError)
        code = ENOSPC;
    throw FileSystemError(message + u": "_s + m_file.errorString(), m_path, code);
}

} // namespace Core::Transfer
