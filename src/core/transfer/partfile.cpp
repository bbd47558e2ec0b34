#include "core/transfer/partfile.h"

#include "core/diskfull.h"
#include "core/errors.h"
#include "core/fspath.h"
#include "core/transfer/storepaths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

PartFile::PartFile(const QString& path, qint64 resumeAt) : m_path(path), m_file(path)
{
    const auto fsPath = toFsPath(path);
    if (StorePaths::isLink(path))
        throw FileSystemError(u"Il file di lavoro è un collegamento: rifiutato"_s, path);
    std::error_code ec;
    if (resumeAt > 0) {
        const auto links = std::filesystem::hard_link_count(fsPath, ec);
        if (ec || links != 1) {
            // Shared with another name: never continued in place; the next offer starts over.
            std::filesystem::remove(fsPath, ec);
            throw FileSystemError(u"Il file di lavoro non si può riprendere"_s, path);
        }
        clearLastOsError();
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly))
            fail(u"Impossibile aprire il file di lavoro"_s);
        if (m_file.size() < resumeAt)
            throw FileSystemError(u"Il file di lavoro è più corto della ripresa"_s, path);
        if (!m_file.resize(resumeAt) || !m_file.seek(resumeAt))
            fail(u"Impossibile riprendere il file di lavoro"_s);
        m_length = resumeAt;
        return;
    }
    // Unlinking first replaces a link or a shared file instead of writing through it.
    std::filesystem::remove(fsPath, ec);
    clearLastOsError();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly))
        fail(u"Impossibile creare il file di lavoro"_s);
}

void PartFile::append(const QByteArray& chunk)
{
    qsizetype done = 0;
    while (done < chunk.size()) {
        clearLastOsError();
        const qint64 n = m_file.write(chunk.constData() + done, chunk.size() - done);
        if (n <= 0)
            fail(u"Scrittura del file di lavoro non riuscita"_s);
        done += n;
        m_length += n;
    }
}

void PartFile::setModified(const QDateTime& modified)
{
    m_file.setFileTime(modified, QFileDevice::FileModificationTime);
}

void PartFile::close()
{
    m_file.close();
}

void PartFile::fail(const QString& message) const
{
    int code = lastOsError();
    // Qt reports ENOSPC as a resource error, also when errno is no longer at hand.
    if (code == 0 && m_file.error() == QFileDevice::ResourceError)
        code = ENOSPC;
    throw FileSystemError(message + u": "_s + m_file.errorString(), m_path, code);
}

} // namespace Core::Transfer
