/*
 * Writes the pairing link and reads it back, checking it on the way. toUri encodes each text
 * value, so separators inside a value cannot split the query; fromUri splits first and decodes
 * afterwards for the same reason. It builds the result only once all five keys are present.
 */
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
    const QString trimmed = text.trimmed();
    if (trimmed.size() > MAX_LINK_CHARS)
        return std::nullopt;
    const QByteArray bytes = trimmed.toUtf8();
    const QByteArray prefix = QByteArray(SCHEME) + '?';
    // Scheme and host are case-insensitive in a URI.
    if (!bytes.left(prefix.size()).toLower().startsWith(prefix))
        return std::nullopt;

    QHash<QByteArray, QString> query;
    for (const QByteArray& pair : bytes.mid(prefix.size()).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = formDecode(eq < 0 ? pair : pair.left(eq)).toUtf8();
        // The first of repeated keys wins: "p=1&p=2" gives 1. A key without "=" counts as present
        // with an empty value.
        if (!query.contains(key))
            query.insert(key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
    }
    // Tests presence only: an empty name or address list passes, while an empty fingerprint, port
    // or code fails below.
    for (const char* key : {"n", "f", "i", "p", "c"}) {
        if (!query.contains(key))
            return std::nullopt;
    }

    PairLink link;
    link.name = query.value("n");
    // Stored in upper case, so a link written with a lower-case fingerprint does not read back as
    // an equal PairLink.
    link.fingerprint = query.value("f").toUpper();
    link.code = query.value("c");
    bool portOk = false;
    link.port = query.value("p").toInt(&portOk);
    if (!portOk || link.port < 1 || link.port > 65535)
        return std::nullopt;
    if (link.fingerprint.size() != FINGERPRINT_CHARS || !isHex(link.fingerprint) || link.code.isEmpty())
        return std::nullopt;
    // Empty pieces are dropped, so "i=" gives an empty list, not one blank address.
    for (const QString& ip : query.value("i").split(u',')) {
        if (!ip.trimmed().isEmpty())
            link.ips.append(ip.trimmed());
    }
    return link;
}

} // namespace Core::Transfer
