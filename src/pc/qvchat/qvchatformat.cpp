/*
 * Builds and reads the small fixed parts of a protected chat file: big-endian numbers, the header
 * text, the pair of keys, the media entry names and the chat's JSON. The JSON can be made piece by
 * piece: chatJsonHead() leaves the message list open, messageJson() gives one element, and the
 * separator and tail constants join and close the list. chatJson() follows that path for a list
 * held in memory. Media names are made by one function and checked by another, so their two
 * patterns must change together.
 */
#include "pc/qvchat/qvchatformat.h"

#include "core/jsonutil.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatcrypto.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr int KEY_HALF = 32;

// An absent text is written as null, which keeps the key present and tells it apart from an empty
// string.
Core::Json optText(const std::optional<QString>& s)
{
    return s ? Core::Json(Core::toStd(*s)) : Core::Json(nullptr);
}

} // namespace

QString damagedMessage()
{
    return Core::tr(u"Il file è incompleto o danneggiato."_s);
}

QString tooManyMediaMessage(int limit)
{
    return Core::tr(u"La chat ha più di {a} file multimediali: sono troppi per un solo file .qvchat."_s,
                    QString::number(limit));
}

QvchatKeys deriveKeys(const QByteArray& password, const QByteArray& salt, int iterations)
{
    const QByteArray key = pbkdf2Sha256(password, salt, iterations, 2 * KEY_HALF);
    // One 64-byte output is cut in two: bytes 0 to 31 fill the first member, 32 to 63 the second.
    // Another order or length would give different keys for files already written.
    return {key.first(KEY_HALF), key.sliced(KEY_HALF)};
}

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    // Filled from the last byte backwards, so the highest byte comes first on every machine: 258
    // gives 00 01 02 after a leading 00.
    for (int i = 3; i >= 0; --i, v >>= 8)
        b[i] = static_cast<char>(v & 0xff);
    return b;
}

QByteArray u64(quint64 v)
{
    QByteArray b(8, '\0');
    for (int i = 7; i >= 0; --i, v >>= 8)
        b[i] = static_cast<char>(v & 0xff);
    return b;
}

quint32 readU32(const char* p)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<quint8>(p[i]);
    return v;
}

quint64 readU64(const char* p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<quint8>(p[i]);
    return v;
}

QByteArray headerJson(const QByteArray& salt, const QByteArray& nonce, int iterations)
{
    Core::Json h;
    h["kdf"] = "pbkdf2-sha256";
    h["iterations"] = iterations;
    // Raw bytes are not valid JSON text, hence Base64 for the salt and the nonce.
    h["salt"] = salt.toBase64().toStdString();
    h["nonce"] = nonce.toBase64().toStdString();
    return Core::dumpJson(h);
}

QString mediaEntryName(int index, const QString& fileName)
{
    static const QRegularExpression ext(QRegularExpression::anchoredPattern(u"[A-Za-z0-9]{1,8}"_s));
    // Index 7 and "IMG.jpg" give "m/00007.jpg". The index must stay within 0 and 99,999: a sixth
    // digit would not be cut, and isMediaEntryName() would refuse the name.
    QString name = u"m/"_s + QString::number(index).rightJustified(5, u'0');
    // Cut at both kinds of separator, so that a dot in a folder's name is not taken for an
    // extension: "a.b/c" has none.
    const QString last = fileName.section(u'/', -1).section(u'\\', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Just the last extension is kept, and only if it is 1 to 8 ASCII letters or digits:
    // "a.tar.gz" adds ".gz", "a." adds nothing.
    if (dot >= 0 && ext.match(last.mid(dot + 1)).hasMatch())
        name += last.mid(dot);
    return name;
}

bool isMediaEntryName(const QString& name)
{
    // Anchored to the very end: "$" alone would let a trailing line break through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"m/[0-9]{5}(\\.[A-Za-z0-9]{1,8})?"_s));
    return pattern.match(name).hasMatch();
}

QString isoLocal(const QDateTime& t)
{
    // The text carries no offset, so parseIsoLocal() reads it as local time of the machine it runs
    // on.
    return t.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<QDateTime> parseIsoLocal(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // Changes only a text that names an offset or UTC; one without is local already.
    return t.toLocalTime();
}

QByteArray chatJsonHead(const QvchatChat& chat, const std::optional<QString>& phone, const QDateTime& exportedAt)
{
    Core::Json j;
    j["name"] = Core::toStd(chat.name);
    j["jid"] = Core::toStd(chat.jid);
    j["group"] = chat.group;
    j["phone"] = optText(phone);
    j["exportedAt"] = Core::toStd(isoLocal(exportedAt));
    j["messages"] = Core::Json::array();
    QByteArray text = Core::dumpJson(j);
    // The dump must end in exactly CHAT_JSON_TAIL, so "messages" has to remain the last key. The -
    // 1 leaves out the terminating zero that sizeof counts.
    text.chop(qsizetype(sizeof(CHAT_JSON_TAIL)) - 1); // leaves the list open
    return text;
}

QByteArray messageJson(const QvchatMessage& m, const QHash<qint64, QString>& entryNames)
{
    Core::Json o;
    o["id"] = m.id;
    o["fromMe"] = m.fromMe;
    o["date"] = Core::toStd(isoLocal(m.date));
    o["text"] = Core::toStd(m.text);
    o["type"] = m.type;
    o["sender"] = optText(m.sender);
    const auto entry = entryNames.constFind(m.id);
    // A message whose id has no entry name gets null here.
    o["media"] = entry != entryNames.cend() ? Core::Json(Core::toStd(*entry)) : Core::Json(nullptr);
    return Core::dumpJson(o);
}

QByteArray chatJson(const QvchatChat& chat, const QList<QvchatMessage>& messages,
                    const QHash<qint64, QString>& entryNames, const std::optional<QString>& phone,
                    const QDateTime& exportedAt)
{
    QByteArray text = chatJsonHead(chat, phone, exportedAt);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Three messages get two separators; with none, head and tail meet and form an empty list.
        if (i > 0)
            text += CHAT_JSON_SEPARATOR;
        text += messageJson(messages[i], entryNames);
    }
    return text + CHAT_JSON_TAIL;
}

} // namespace Pc::Qvchat
