#include "phone/fileslice.h"

namespace Phone {
namespace {

constexpr qint64 PREFIX_PIECE = 1 << 20;

} // namespace

FileSlice::FileSlice(const QString& path, qint64 offset, qint64 length)
    : m_file(path), m_offset(offset), m_length(std::max<qint64>(length, 0))
{}

bool FileSlice::openSlice(bool digestWhole)
{
    // Unbuffered: the connection asks for exactly the bytes it sends, so a small file is one
    // read with no copy through QFile's buffer and no extra read that only finds the end.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    if (digestWhole) {
        m_digest.emplace();
        QByteArray buffer(qsizetype(std::min<qint64>(PREFIX_PIECE, std::max<qint64>(m_offset, 1))), Qt::Uninitialized);
        for (qint64 done = 0; done < m_offset;) {
            const qint64 got = m_file.read(buffer.data(), std::min<qint64>(buffer.size(), m_offset - done));
            if (got <= 0)
                return false;
            m_digest->add(QByteArrayView(buffer.constData(), got));
            done += got;
        }
    }
    if (m_offset > 0 && !m_file.seek(m_offset))
        return false;
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

std::optional<QByteArray> FileSlice::digest()
{
    if (!m_digest || m_digested != m_length)
        return std::nullopt;
    return m_digest->hex();
}

bool FileSlice::seek(qint64 pos)
{
    if (pos < 0 || pos > m_length || !m_file.seek(m_offset + pos))
        return false;
    return QIODevice::seek(pos);
}

qint64 FileSlice::readData(char* data, qint64 maxSize)
{
    const qint64 want = std::min(maxSize, m_length - pos());
    if (want <= 0)
        return 0;
    const qint64 got = m_file.read(data, want);
    if (got <= 0)
        return -1; // shorter than announced, or a read error: the upload must not complete
    const qint64 at = pos();
    if (m_digest && at <= m_digested && at + got > m_digested) {
        m_digest->add(QByteArrayView(data + (m_digested - at), got - (m_digested - at)));
        m_digested = at + got;
    }
    return got;
}

} // namespace Phone
