#include "pc/qvchat/qvchatwriter.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatcrypto.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

// Media are read in slices of this size: large enough for the cipher to run at speed,
// small enough to keep memory flat.
constexpr qint64 WRITE_CHUNK = 1 << 20;

[[noreturn]] void ioError(const QString& path, const QFileDevice& f)
{
    throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, path), path, f.error());
}

class EntryWriter {
public:
    EntryWriter(QFile& file, const QvchatKeys& keys, const QByteArray& nonce)
        : m_file(file), m_cipher(keys.encryption, nonce), m_mac(keys.mac)
    {}

    void writeClear(const QByteArray& bytes)
    {
        m_mac.add(bytes);
        write(bytes.constData(), bytes.size());
    }

    void writeSecret(char* data, qsizetype n)
    {
        // The cipher works in place, so the caller's buffer holds ciphertext afterwards. The HMAC
        // covers that ciphertext, which lets a reader check the file before decrypting it.
        m_cipher.apply(data, n);
        m_mac.add(data, n);
        write(data, n);
    }

    // Takes its own copy, so encrypting in place leaves the caller's bytes unchanged.
    void writeSecret(QByteArray bytes) { writeSecret(bytes.data(), bytes.size()); }

    void entryHeader(const QString& name, quint64 size)
    {
        // The length counts UTF-8 bytes, not characters: "è.jpg" has 5 characters but 6 bytes.
        const QByteArray utf8 = name.toUtf8();
        writeSecret(u32(static_cast<quint32>(utf8.size())) + utf8 + u64(size));
    }

    void finish() { write(m_mac.result().constData(), QVCHAT_MAC_SIZE); }

private:
    void write(const char* data, qsizetype n)
    {
        if (m_file.write(data, n) != n)
            ioError(m_file.fileName(), m_file);
    }

    QFile& m_file;
    AesCtr m_cipher;
    HmacSha256 m_mac;
};

void writeMedia(EntryWriter& out, const QvchatMedia& m, qint64 size, qint64& done, qint64 total,
                const Progress& progress)
{
    QFile in(m.file);
    if (!in.open(QIODevice::ReadOnly))
        throw Core::FileSystemError(Core::tr(u"Non riesco a leggere il file {a}."_s, m.file), m.file, in.error());
    out.entryHeader(m.entryName, static_cast<quint64>(size));
    QByteArray buf(static_cast<qsizetype>(std::min(WRITE_CHUNK, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        const qint64 n = in.read(buf.data(), std::min<qint64>(left, buf.size()));
        // The entry's size is already written: a file that shrank meanwhile would leave a
        // broken stream, so the export fails instead.
        if (n <= 0)
            throw Core::FileSystemError(Core::tr(u"Non riesco a leggere il file {a}."_s, m.file), m.file, in.error());
        out.writeSecret(buf.data(), n);
        left -= n;
        done += n;
        if (progress)
            progress(static_cast<double>(done) / static_cast<double>(total));
    }
}

// Writes "chat.json" message by message through a buffer of about WRITE_CHUNK. Its size
// goes first in the entry header, so a first walk measures what the second one writes.
void writeChatJson(EntryWriter& out, const QvchatChat& chat, const MessageSource& messages,
                   const QHash<qint64, QString>& entryNames, const std::optional<QString>& phone,
                   const QDateTime& exportedAt)
{
    const QByteArray head = chatJsonHead(chat, phone, exportedAt);
    const qint64 tail = qint64(sizeof(CHAT_JSON_TAIL)) - 1;
    qint64 size = head.size() + tail;
    qint64 count = 0;
    messages([&](const QvchatMessage& m) { size += messageJson(m, entryNames).size() + (count++ > 0 ? 1 : 0); });
    out.entryHeader(QString::fromLatin1(QVCHAT_CHAT_ENTRY), static_cast<quint64>(size));

    QByteArray buf = head;
    qint64 written = 0;
    const auto flush = [&] {
        written += buf.size();
        out.writeSecret(buf.data(), buf.size());
        buf.clear();
    };
    qint64 index = 0;
    messages([&](const QvchatMessage& m) {
        if (index++ > 0)
            buf += CHAT_JSON_SEPARATOR;
        buf += messageJson(m, entryNames);
        if (buf.size() >= WRITE_CHUNK)
            flush();
    });
    buf += CHAT_JSON_TAIL;
    flush();
    // A source that gave other messages the second time would leave an entry of the wrong
    // length, which no reader could open.
    if (written != size || index != count)
        throw std::logic_error("the message source changed between its two walks");
}

void replaceWith(const QString& part, const QString& outFile)
{
    // The rename replaces an existing file in one step, so an earlier export of the same
    // name stays whole until the new one takes its place, also across a power cut.
    if (const int error = Core::renameDurably(part, outFile))
        throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, outFile), outFile, error);
}

} // namespace

QvchatSecrets QvchatSecrets::fresh()
{
    return {randomBytes(QVCHAT_SALT_SIZE), randomBytes(QVCHAT_NONCE_SIZE), QVCHAT_ITERATIONS,
            QDateTime::currentDateTime()};
}

MessageSource messagesOf(const QList<QvchatMessage>& messages)
{
    return [&messages](const MessageVisitor& visit) {
        for (const QvchatMessage& m : messages)
            visit(m);
    };
}

QList<QvchatMedia> takeMedia(const MessageSource& messages, const MediaFor& mediaFor)
{
    QList<QvchatMedia> media;
    messages([&](const QvchatMessage& m) {
        const std::optional<QString> file = mediaFor ? mediaFor(m) : std::nullopt;
        if (!file || !QFileInfo(*file).isFile())
            return;
        media.append({m.id, *file, mediaEntryName(static_cast<int>(media.size()), *file)});
    });
    return media;
}

QList<QvchatMedia> takeMedia(const QList<QvchatMessage>& messages, const MediaFor& mediaFor)
{
    return takeMedia(messagesOf(messages), mediaFor);
}

void writeQvchat(const QvchatChat& chat, const QList<QvchatMessage>& messages, const QList<QvchatMedia>& media,
                 const Progress& progress, const QString& password, const std::optional<QString>& phone,
                 const QString& outFile, const QvchatSecrets& secrets)
{
    writeQvchat(chat, messagesOf(messages), media, progress, password, phone, outFile, secrets);
}

void writeQvchat(const QvchatChat& chat, const MessageSource& messages, const QList<QvchatMedia>& media,
                 const Progress& progress, const QString& password, const std::optional<QString>& phone,
                 const QString& outFile, const QvchatSecrets& secrets)
{
    if (media.size() > QVCHAT_MAX_MEDIA)
        throw QvchatException(tooManyMediaMessage());
    const QvchatKeys keys = deriveKeys(password.toUtf8(), secrets.salt, secrets.iterations);
    const QString part = outFile + u".part"_s;
    QFile file(part);
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ioError(part, file);
        EntryWriter out(file, keys, secrets.nonce);
        const QByteArray header = headerJson(secrets.salt, secrets.nonce, secrets.iterations);
        out.writeClear(QByteArray(QVCHAT_MAGIC, QVCHAT_MAGIC_SIZE) + char(QVCHAT_VERSION)
                       + u32(static_cast<quint32>(header.size())) + header);

        QHash<qint64, QString> entryNames;
        QList<qint64> sizes;
        qint64 total = 0;
        for (const QvchatMedia& m : media) {
            entryNames.insert(m.messageId, m.entryName);
            sizes.append(QFileInfo(m.file).size());
            total += sizes.last();
        }
        writeChatJson(out, chat, messages, entryNames, phone, secrets.exportedAt);

        qint64 done = 0;
        for (qsizetype i = 0; i < media.size(); ++i)
            writeMedia(out, media[i], sizes[i], done, total, progress);
        out.finish();
        if (!file.flush())
            ioError(part, file);
        file.close();
        replaceWith(part, outFile);
    } catch (...) {
        file.close();
        QFile::remove(part);
        throw;
    }
}

} // namespace Pc::Qvchat
