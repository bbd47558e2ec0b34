#include "core/transfer/pairlink.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>

namespace Core::Transfer {
namespace {

constexpr auto SCHEME = "vellmoraplus://pair";
constexpr qsizetype MAX_LINK_CHARS = 4096;
constexpr qsizetype FINGERPRINT_CHARS = 64;

// A plus sign in the value becomes %2B, so "+" can only mean a blank: "a+b c" gives "a%2Bb+c".
QByteArray formEncode(const QString& value)
{
    // Unreserved characters stay, everything else is percent-encoded; then the
    // encoded blank becomes "+" as in an HTML form.
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

QString formDecode(QByteArray value)
{
    // Must precede percent-decoding, or a plus sign decoded from %2B would turn into a blank.
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

bool isHex(const QString& text)
{
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

using Query = QHash<QByteArray, QString>;

// The link's query, or nullopt when the text is not a pairing link at all. Blanks and line
// breaks are dropped first: a real link has none (a blank is "+"), but a link copied from a
// terminal or a mail often comes broken over lines.
std::optional<Query> readQuery(const QString& text)
{
    QString joined;
    for (QChar c : text) {
        if (!c.isSpace())
            joined += c;
        if (joined.size() > MAX_LINK_CHARS)
            return std::nullopt;
    }
    const QByteArray bytes = joined.toUtf8();
    const QByteArray prefix = QByteArray(SCHEME) + '?';
    // Scheme and host are case-insensitive in a URI.
    if (!bytes.left(prefix.size()).toLower().startsWith(prefix))
        return std::nullopt;

    Query query;
    for (const QByteArray& pair : bytes.mid(prefix.size()).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = formDecode(eq < 0 ? pair : pair.left(eq)).toUtf8();
        if (!query.contains(key))
            query.insert(key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
    }
    return query;
}

bool hasAllKeys(const Query& query)
{
    for (const char* key : {"n", "f", "i", "p", "c"}) {
        if (!query.contains(key))
            return false;
    }
    return true;
}

} // namespace

QString PairLink::toUri() const
{
    QByteArray text = SCHEME;
    text += "?n=" + formEncode(name);
    text += "&f=" + formEncode(fingerprint);
    text += "&i=" + formEncode(ips.join(u','));
    text += "&p=" + QByteArray::number(port);
    text += "&c=" + formEncode(code);
    return QString::fromLatin1(text);
}

std::optional<PairLink> PairLink::fromUri(const QString& text)
{
    const std::optional<Query> read = readQuery(text);
    if (!read || !hasAllKeys(*read))
        return std::nullopt;
    const Query& query = *read;

    PairLink link;
    link.name = query.value("n");
    link.fingerprint = query.value("f").toUpper();
    link.code = query.value("c");
    bool portOk = false;
    link.port = query.value("p").toInt(&portOk);
    if (!portOk || link.port < 1 || link.port > 65535)
        return std::nullopt;
    if (link.fingerprint.size() != FINGERPRINT_CHARS || !isHex(link.fingerprint) || link.code.isEmpty())
        return std::nullopt;
    for (const QString& ip : query.value("i").split(u',')) {
        if (!ip.trimmed().isEmpty())
            link.ips.append(ip.trimmed());
    }
    return link;
}

bool PairLink::looksCut(const QString& text)
{
    const std::optional<Query> query = readQuery(text);
    return query && !hasAllKeys(*query);
}

} // namespace Core::Transfer
