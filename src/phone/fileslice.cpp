#include "phone/fileslice.h"

namespace Phone {

FileSlice::FileSlice(const QString& path, qint64 offset, qint64 length)
    : m_file(path), m_offset(offset), m_length(std::max<qint64>(length, 0))
{
}

bool FileSlice::openSlice()
{
    if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_offset))
        return false;
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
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
        return -1;  // shorter than announced, or a read error: the upload must not complete
    return got;
}

} // namespace Phone
