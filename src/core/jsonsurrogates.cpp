/*
 * Copies JSON text in one pass, replacing escapes of unpaired surrogates. Quotes toggle the
 * in-string state, and escapes are consumed whole, so an escaped quote never toggles it.
 */
#include "core/jsonsurrogates.h"

namespace Core {
namespace {

constexpr int HIGH_FIRST = 0xd800;
constexpr int HIGH_LAST = 0xdbff;
constexpr int LOW_FIRST = 0xdc00;
constexpr int LOW_LAST = 0xdfff;
constexpr qsizetype ESCAPE_LENGTH = 6; // \uXXXX

// The code unit of the \uXXXX escape at i, or -1.
int escapeAt(const QByteArray& text, qsizetype i)
{
    if (i + ESCAPE_LENGTH > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return -1;
    bool ok = false;
    const int code = text.mid(i + 2, 4).toInt(&ok, 16);
    return ok ? code : -1;
}

} // namespace

QByteArray replaceLoneSurrogateEscapes(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            inString = !inString;
        if (!inString || c != '\\') {
            out += c;
            continue;
        }
        const int code = escapeAt(text, i);
        if (code < 0) { // another escape: both characters as they are
            // Taking both characters keeps the second backslash of an escaped backslash from
            // starting a new escape.
            out += text.mid(i, 2);
            ++i;
            continue;
        }
        const bool high = code >= HIGH_FIRST && code <= HIGH_LAST;
        const int next = high ? escapeAt(text, i + ESCAPE_LENGTH) : -1;
        if (high && next >= LOW_FIRST && next <= LOW_LAST) { // a whole pair
            out += text.mid(i, 2 * ESCAPE_LENGTH);
            // One less than the twelve characters copied, as the loop adds the last step.
            i += 2 * ESCAPE_LENGTH - 1;
        } else if (code >= HIGH_FIRST && code <= LOW_LAST) {
            out += "\\ufffd";
            i += ESCAPE_LENGTH - 1;
        } else {
            out += text.mid(i, ESCAPE_LENGTH);
            i += ESCAPE_LENGTH - 1;
        }
    }
    return out;
}

} // namespace Core
