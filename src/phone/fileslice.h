#pragma once
// A read-only window [offset, offset + length) of a file, streamed as an upload body by
// the connection in its own chunks. A file that turns out shorter than announced makes
// the read fail.
#include "core/transfer/streamdigest.h"

#include <QFile>
#include <QIODevice>

#include <optional>

namespace Phone {

class FileSlice : public QIODevice {
    Q_OBJECT
public:
    FileSlice(const QString& path, qint64 offset, qint64 length);

    // Opens the file at the offset; false (with errorText()) when it cannot be read. With
    // `digestWhole`, the bytes before the offset are digested here, the slice's own bytes
    // as they are read, so that digest() covers the whole file read once.
    bool openSlice(bool digestWhole = false);
    // The digest (hexadecimal, see StreamDigest) of the whole file, once every byte of the slice was read.
    std::optional<QByteArray> digest();
    QString errorText() const { return m_file.errorString(); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return pos() >= m_length; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
    std::optional<Core::Transfer::StreamDigest> m_digest;
    qint64 m_digested = 0; // bytes of the slice digested so far (a re-read is not digested again)
};

} // namespace Phone
