/*
 * Reads the file in two passes, first for the MAC and then for the content. The clear header gives
 * the salt, nonce and round count, from which the keys are derived; once the MAC matches,
 * EntryReader decrypts from the first entry up to the MAC. A single cipher runs through all
 * entries, so names, sizes and bodies must be consumed in full and in file order. The chat entry
 * goes to readChatJson and media entries become files under outDir. linkMedia joins the two at the
 * end, as the chat may come before or after its media.
 */
#include "pc/qvchat/qvchatreader.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/jsonutil.h"
#include "core/privatefiles.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatcrypto.h"
#include "pc/qvchat/qvchatjsonreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <memory>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

// The longest name a valid entry can have ("m/00000." and 8 characters); anything longer
// is refused before it is read.
constexpr quint32 MAX_ENTRY_NAME = 16;

[[noreturn]] void damaged()
{
    throw QvchatException(damagedMessage());
}

[[noreturn]] void writeError(const QFileDevice& f, const QString& target)
{
    throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, target), target, f.error());
}

[[noreturn]] void readError(const QFileDevice& f)
{
    throw Core::FileSystemError(Core::tr(u"Non riesco a leggere il file {a}."_s, f.fileName()), f.fileName(), f.error());
}

// read() may return fewer bytes than asked for, hence the loop. On return the file stands exactly
// n bytes further on.
void readExactly(QFile& f, char* into, qint64 n)
{
    while (n > 0) {
        const qint64 got = f.read(into, n);
        if (got < 0)
            readError(f);
        if (got == 0)
            damaged(); // the file shrank under us
        into += got;
        n -= got;
    }
}

struct Header {
    QByteArray salt;
    QByteArray nonce;
    int iterations = 0;
};

// Qt's default decoding skips invalid characters; this option makes them an error, so altered text
// is not quietly decoded to other bytes.
QByteArray strictBase64(const Core::Json& h, const char* key)
{
    const auto text = Core::jsonOptString(h, key);
    if (!text)
        damaged();
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        damaged();
    return *decoded;
}

Header parseHeader(const QByteArray& bytes)
{
    const auto h = Core::parseJson(bytes);
    if (!h || !h->is_object())
        damaged();
    const auto it = h->find("iterations");
    if (it == h->end() || !it->is_number())
        damaged();
    const double rounds = it->get<double>();
    // Compared as a double before the cast, so a huge value cannot overflow the int, and written
    // as a negation so that a NaN would be refused too. 210000.7 passes and is truncated to
    // 210000.
    if (!(rounds >= 1 && rounds <= static_cast<double>(QVCHAT_MAX_ITERATIONS)))
        damaged();
    return {strictBase64(*h, "salt"), strictBase64(*h, "nonce"), static_cast<int>(rounds)};
}

class EntryReader {
public:
    // The file must already stand at the first encrypted byte, and remaining must not count the
    // MAC. Nothing else may move the file while this object reads, or the cipher and the data
    // would no longer match.
    EntryReader(QFile& file, qint64 remaining, const QvchatKeys& keys, const QByteArray& nonce)
        : m_file(file), m_remaining(remaining), m_cipher(keys.encryption, nonce)
    {}

    qint64 remaining() const { return m_remaining; }

    // Checks the length against what is left before the MAC before anything is allocated.
    void readPlain(char* into, qint64 n)
    {
        if (n > m_remaining)
            damaged();
        readExactly(m_file, into, n);
        m_remaining -= n;
        m_cipher.apply(into, n);
    }

    QByteArray readPlain(qint64 n)
    {
        if (n > m_remaining)
            damaged();
        QByteArray b(static_cast<qsizetype>(n), Qt::Uninitialized);
        readPlain(b.data(), n);
        return b;
    }

    // The file appears under its name only once every byte is on the disk: a full disk or
    // a write error (seen at the write, the flush or the close) leaves no part of it.
    void copyTo(const QString& target, qint64 n)
    {
        // Checked before the output is opened, so an impossible length does not touch the target.
        if (n > m_remaining)
            damaged();
        QSaveFile out(target);
        // Without the fallback, open() fails when no temporary file can be made beside the target,
        // instead of writing into the target directly.
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly))
            writeError(out, target);
        QByteArray buf(static_cast<qsizetype>(std::min(QVCHAT_CHUNK, std::max<qint64>(n, 1))), Qt::Uninitialized);
        while (n > 0) {
            const qint64 part = std::min<qint64>(n, buf.size());
            readPlain(buf.data(), part);
            if (out.write(buf.constData(), part) != part)
                writeError(out, target);
            n -= part;
        }
        if (!Core::commitWhole(out))
            writeError(out, target);
    }

private:
    QFile& m_file;
    qint64 m_remaining;
    AesCtr m_cipher;
};

// The MAC covers everything before it, the clear preamble and header included. The loop leaves the
// file at macOffset, so the stored value is read next without another seek.
void checkMac(QFile& file, qint64 macOffset, const QByteArray& macKey)
{
    HmacSha256 mac(macKey);
    if (!file.seek(0))
        readError(file);
    QByteArray buf(static_cast<qsizetype>(std::min(QVCHAT_CHUNK, std::max<qint64>(macOffset, 1))), Qt::Uninitialized);
    for (qint64 left = macOffset; left > 0;) {
        const qint64 n = std::min<qint64>(left, buf.size());
        readExactly(file, buf.data(), n);
        mac.add(buf.constData(), n);
        left -= n;
    }
    QByteArray stored(QVCHAT_MAC_SIZE, Qt::Uninitialized);
    readExactly(file, stored.data(), QVCHAT_MAC_SIZE);
    // The MAC key comes from the password, so a wrong password and a changed file look the same
    // here; the message names both.
    if (!constantTimeEqual(mac.result(), stored))
        throw QvchatException(Core::tr(u"La password non è giusta (oppure il file è danneggiato)."_s));
}

QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decode(bytes);
    if (decode.hasError())
        damaged();
    return s;
}

} // namespace

QvchatContent readQvchat(const QString& path, const QString& password, const QString& outDir,
                         const KeyDerivation& derive, int maxMedia, bool keepChatJson)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        readError(file);
    const qint64 length = file.size();

    QByteArray pre(QVCHAT_PREAMBLE_SIZE, '\0');
    const qint64 got = file.read(pre.data(), QVCHAT_PREAMBLE_SIZE);
    if (got < 0)
        readError(file);
    if (got < QVCHAT_PREAMBLE_SIZE || !pre.startsWith(QByteArrayView(QVCHAT_MAGIC, QVCHAT_MAGIC_SIZE)))
        throw QvchatException(Core::tr(u"Questo file non è una chat esportata da Vellmora+."_s));
    if (static_cast<quint8>(pre[QVCHAT_MAGIC_SIZE]) != QVCHAT_VERSION)
        throw QvchatException(Core::tr(
            u"Questa chat è stata esportata con una versione più recente di Vellmora+: aggiorna il programma."_s));

    // Widened to 64 bits, so that adding the preamble size to a length near 4294967295 cannot
    // wrap.
    const qint64 headerSize = readU32(pre.constData() + QVCHAT_MAGIC_SIZE + 1);
    const qint64 macOffset = length - QVCHAT_MAC_SIZE;
    // With a 100-byte header the smallest accepted file is 11 + 100 + 32 = 143 bytes. This also
    // bounds the header allocation below and refuses files so short that macOffset is negative.
    if (macOffset < headerSize + QVCHAT_PREAMBLE_SIZE)
        damaged();
    QByteArray headerBytes(static_cast<qsizetype>(headerSize), Qt::Uninitialized);
    readExactly(file, headerBytes.data(), headerSize);
    const Header header = parseHeader(headerBytes);
    const QvchatKeys keys = derive(password.toUtf8(), header.salt, header.iterations);

    checkMac(file, macOffset, keys.mac);

    if (header.nonce.size() != QVCHAT_NONCE_SIZE)
        damaged();
    // checkMac has left the file just past the MAC, so it has to go back to the first entry.
    if (!file.seek(QVCHAT_PREAMBLE_SIZE + headerSize))
        readError(file);
    EntryReader in(file, macOffset - QVCHAT_PREAMBLE_SIZE - headerSize, keys, header.nonce);
    try {
        Core::makePrivateDir(outDir); // decrypted media: for this user's eyes only
    } catch (const Core::FileSystemError& e) {
        throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, outDir), outDir, e.osError());
    }

    std::optional<QvchatContent> chat;
    QHash<QString, QString> extracted;
    int mediaEntries = 0;
    char field[8];
    // The loop ends when the entries fill the space exactly. One to three leftover bytes still
    // enter it and fail as damaged when the four-byte name length is read.
    while (in.remaining() >= 1) {
        in.readPlain(field, 4);
        const quint32 nameSize = readU32(field);
        if (nameSize > MAX_ENTRY_NAME)
            damaged();
        const QString name = strictUtf8(in.readPlain(nameSize));
        in.readPlain(field, 8);
        const quint64 size = readU64(field);
        // Compared unsigned, before the casts to qint64 below: a size above that type's maximum
        // would turn negative and pass a signed check.
        if (size > static_cast<quint64>(in.remaining()))
            damaged();
        if (name == QLatin1StringView(QVCHAT_CHAT_ENTRY)) {
            // A later "chat.json" entry replaces an earlier one. The lambda borrows the reader,
            // which is fine because readChatJson has finished with it when it returns.
            chat = readChatJson(
                static_cast<qint64>(size), [&in](char* into, qint64 n) { in.readPlain(into, n); }, keepChatJson);
            continue;
        }
        // The name becomes a path below outDir, so it must have the media form before it is used
        // as one.
        if (!isMediaEntryName(name))
            damaged();
        // Entries are counted, not names: a name repeated many times costs as many writes.
        if (++mediaEntries > maxMedia)
            throw QvchatException(tooManyMediaMessage(maxMedia));
        const QString target = QDir(outDir).filePath(name);
        // Media names begin with "m/", so that subfolder has to exist before the file can be
        // opened.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, target), target);
        in.copyTo(target, static_cast<qint64>(size));
        extracted.insert(name, target);
    }
    if (!chat)
        damaged();
    linkMedia(*chat, extracted);
    return std::move(*chat);
}

QString newExtractFolder()
{
    return Core::makePrivateTempDir(QString::fromLatin1(EXTRACT_FOLDER_PREFIX));
}

} // namespace Pc::Qvchat
