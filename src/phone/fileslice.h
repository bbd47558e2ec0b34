#pragma once
// A read-only window [offset, offset + length) of a file, streamed as an upload body by
// the connection in its own chunks. A file that turns out shorter than announced makes
// the read fail.
#include <QFile>
#include <QIODevice>


namespace Phone {

class FileSlice : public QIODevice {
    Q_OBJECT
public:
    FileSlice(const QString& path, qint64 offset, qint64 length);

    // Opens the file at the offset; false (with errorText()) when it cannot be read.
    bool openSlice();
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
};

} // namespace Phone
