/*
 * Stores a request head in arrays that are refilled rather than rebuilt. setStartLine() copies
 * method and target, notes where the query starts and decodes the path; addField() appends the
 * lower-cased name and the value to m_fieldBytes and records their offsets. Offsets stay right
 * when that array reallocates, which pointers would not. Lookups compare bytes exactly, so callers
 * must pass names in lower case.
 */
#include "core/http/requesthead.h"

#include <QUrl>

#include <cstring>

namespace Core::Http {
namespace {

// Replaces the contents while keeping the array's capacity (a fresh array when shared).
void refill(QByteArray& array, QByteArrayView bytes)
{
    array.resize(0);
    array.append(bytes.data(), bytes.size());
}

bool same(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace

void RequestHead::clear()
{
    m_method.resize(0);
    m_target.resize(0);
    m_path.resize(0);
    m_queryAt = -1;
    m_version = 11;
    m_fieldBytes.resize(0);
    m_fields.clear();
}

void RequestHead::setStartLine(QByteArrayView method, QByteArrayView target, int version)
{
    refill(m_method, method);
    refill(m_target, target);
    m_version = version;
    const qsizetype q = target.indexOf('?');
    // For "/a?x=1" q is 2 and the query starts at 3. For "/a?" it also starts at 3, the end of the
    // target: hasQuery() is true and the query empty.
    m_queryAt = q < 0 ? -1 : q + 1;
    // The query is cut off before decoding, so an escaped %3F stays part of the path.
    decodePath(q < 0 ? target : target.first(q));
}

void RequestHead::decodePath(QByteArrayView rawPath)
{
    if (rawPath.contains('%')) {
        m_path = QUrl::fromPercentEncoding(rawPath.toByteArray());
        return;
    }
    // Paths are ASCII in practice: widened in place, the string keeps its capacity.
    for (const char c : rawPath) {
        // From 0x80 on, a character takes several UTF-8 bytes, so widening byte by byte would
        // garble it.
        if (uchar(c) >= 0x80) {
            m_path = QString::fromUtf8(rawPath);
            return;
        }
    }
    m_path.resize(rawPath.size());
    QChar* out = m_path.data();
    for (const char c : rawPath)
        *out++ = QLatin1Char(c);
}

QByteArrayView RequestHead::query() const
{
    return m_queryAt < 0 ? QByteArrayView() : QByteArrayView(m_target).sliced(m_queryAt);
}

void RequestHead::addField(QByteArrayView name, QByteArrayView value)
{
    const qsizetype at = m_fieldBytes.size();
    m_fieldBytes.append(name.data(), name.size());
    char* lower = m_fieldBytes.data() + at;
    for (qsizetype i = 0; i < name.size(); ++i)
        lower[i] = lower[i] >= 'A' && lower[i] <= 'Z' ? char(lower[i] - 'A' + 'a') : lower[i];
    m_fieldBytes.append(value.data(), value.size());
    // With "Host" and "a" as the first field, the name is at 0, the value at 4, and the next field
    // starts at 5.
    m_fields.push_back(Field{at, name.size(), at + name.size(), value.size()});
}

QByteArray RequestHead::value(QByteArrayView lowerName) const
{
    QByteArray joined;
    bool found = false;
    for (const Field& f : m_fields) {
        if (!same(nameOf(f), lowerName))
            continue;
        // Tests the flag, not whether joined is empty: an empty first value and then "b" must give
        // ", b".
        if (found)
            joined += ", ";
        joined.append(valueOf(f));
        found = true;
    }
    return joined;
}

bool RequestHead::contains(QByteArrayView lowerName) const
{
    for (const Field& f : m_fields) {
        if (same(nameOf(f), lowerName))
            return true;
    }
    return false;
}

} // namespace Core::Http
