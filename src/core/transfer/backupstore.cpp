#include "core/transfer/backupstore.h"

#include <QCryptographicHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

constexpr char16_t DEL = 0x7f;
constexpr char16_t REPLACEMENT_CHARACTER = 0xfffd;
// A folder entry: 255 bytes on Linux, 255 UTF-16 units on Windows; UTF-8 never takes fewer
// bytes than UTF-16 takes units, so the byte limit fits both.
constexpr qsizetype MAX_ENTRY_BYTES = 255;
constexpr qsizetype SHORTENED_DIGEST_CHARS = 12;
constexpr qsizetype MAX_KEPT_EXTENSION = 16;

// Invisible characters that make two names look alike or hide part of one: direction
// marks, zero-width space, the byte-order mark, the soft hyphen, line and paragraph
// separators. They are left out of stored names.
bool isInvisibleMark(char16_t c)
{
    return c == 0x200e || c == 0x200f || c == 0x061c || c == 0xfeff || c == 0x200b || c == 0x00ad || c == 0x2028
           || c == 0x2029;
}

bool fitsFolderEntry(QStringView name)
{
    // Three bytes per UTF-16 unit at most: short names need no counting.
    return name.size() * 3 <= MAX_ENTRY_BYTES || name.toUtf8().size() <= MAX_ENTRY_BYTES;
}

// A name over 255 bytes: its start, "~" and a digest of the whole name, then its extension,
// within 255 bytes; the same long name always gives the same short one.
QString shortenedName(const QString& name)
{
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(SHORTENED_DIGEST_CHARS));
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 && name.size() - dot <= MAX_KEPT_EXTENSION ? name.mid(dot) : QString();
    const qsizetype room = MAX_ENTRY_BYTES - extension.toUtf8().size() - 1 - SHORTENED_DIGEST_CHARS;
    QString stem;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size() - extension.size();) {
        const qsizetype units = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype charBytes = QStringView(name).mid(i, units).toUtf8().size();
        if (bytes + charBytes > room)
            break;
        stem += QStringView(name).mid(i, units);
        bytes += charBytes;
        i += units;
    }
    return stem.trimmed() + u'~' + digest + extension;
}

bool isUnsafeCharacter(char16_t c)
{
    switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*': return true;
    default:
        return c < 0x20 || c == DEL || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
               || c == REPLACEMENT_CHARACTER;
    }
}

} // namespace

QString safeFolderName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += c; // a whole pair is one ordinary character
            out += name.at(++i);
            continue;
        }
        if (isInvisibleMark(c.unicode()))
            continue;
        out += c.isSurrogate() || isUnsafeCharacter(c.unicode()) ? QChar(u'_') : c;
    }
    out = out.trimmed();
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    // Device names on every system: a backup disk may be read on Windows later.
    out = avoidReservedDeviceName(out);
    return fitsFolderEntry(out) ? out : shortenedName(out);
}

bool keepsFolderName(QStringView name)
{
    if (name.isEmpty() || name.front().isSpace() || name.back().isSpace() || name.back() == u'.'
        || !fitsFolderEntry(name))
        return false;
    for (const QChar c : name) {
        if (c.isSurrogate() || isUnsafeCharacter(c.unicode()) || isInvisibleMark(c.unicode()))
            return false;
    }
    // Device names all start with one of these letters: only those need the full check.
    static const QString firstLetters = u"CcPpAaNnLl"_s;
    return !firstLetters.contains(name.front()) || avoidReservedDeviceName(name.toString()) == name;
}

QString avoidReservedDeviceName(const QString& name)
{
    static const QRegularExpression reserved(uR"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|COM[1-9¹²³]|LPT[1-9¹²³]) *(\.|$))"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch() ? u'_' + name : name;
}

bool isSpecialFolder(const QString& topLevelName)
{
    return topLevelName == WHATSAPP_FOLDER || topLevelName == MESSAGES_FOLDER || topLevelName == APPS_FOLDER
           || topLevelName == REMOVED_DUPLICATES_FOLDER;
}

QString stampOf(const QDateTime& local)
{
    return local.toString(u"yyyy-MM-dd HH.mm"_s);
}

std::optional<QDateTime> parseStamp(const QString& folderName)
{
    // Anchored at the start only, so text after the minutes is ignored.
    static const QRegularExpression re(uR"(^(\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d))"_s);
    const auto m = re.match(folderName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace Core::Transfer
