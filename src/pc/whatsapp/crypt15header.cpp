// Key text and header of crypt15 files.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {
constexpr qsizetype MIN_FILE_BYTES = 20;
constexpr int MAX_NESTING = 3;
constexpr int MAX_VARINT_BYTES = 10;
constexpr std::uint64_t IV_BYTES = 16;
constexpr qsizetype USER_KEY_DIGITS = 64;

// What people and programs put between the groups of a key that is copied, pasted or
// typed: any Unicode blank (no-break and thin spaces from word processors and messengers
// included), line breaks, the invisible joiners that some apps insert, and dashes.
bool isKeySeparator(QChar c)
{
    switch (c.unicode()) {
    case u'\u200B': // zero width space
    case u'\u2060': // word joiner
    case u'\uFEFF': // zero width no-break space
    case u'\u2212': // minus sign
        return true;
    default: return c.isSpace() || c.category() == QChar::Punctuation_Dash;
    }
}

// Digits of other scripts are refused, so the cast to char in parseUserKey() loses nothing.
bool isAsciiHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

std::optional<QByteArray> parseUserKey(const QString& text)
{
    QByteArray digits;
    for (const QChar c : text) {
        if (isKeySeparator(c))
            continue;
        if (!isAsciiHexDigit(c.unicode()))
            return std::nullopt;
        digits.append(char(c.unicode()));
    }
    // Counted before decoding, since fromHex() accepts input of other lengths. 64 digits give 32
    // bytes.
    if (digits.size() != USER_KEY_DIGITS)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

// Each byte adds 7 bits, lowest group first, and a clear top bit ends the number: 90 03 is 16 + 3
// * 128 = 400, with 2 bytes consumed. Running out of bytes, or ten bytes without an end, gives
// consumed 0.
_VarintResult _varint(QByteArrayView bytes, qsizetype p)
{
    std::uint64_t value = 0;
    for (int i = 0; i < MAX_VARINT_BYTES && p + i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[p + i]);
        const int shift = 7 * i;
        if (shift <= 63)
            value |= std::uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return {value, i + 1};
    }
    return {};
}

std::optional<QByteArray> _findIv(QByteArrayView message, int depth)
{
    const qsizetype end = message.size();
    qsizetype p = 0;
    while (p < end) {
        const _VarintResult key = _varint(message, p);
        if (key.consumed == 0)
            return std::nullopt;
        p += key.consumed;
        switch (key.value & 7) {
        case 0: p += _varint(message, p).consumed; break;
        case 2: {
            const _VarintResult length = _varint(message, p);
            p += length.consumed;
            if (length.value > static_cast<std::uint64_t>(end - p))
                return std::nullopt;
            const auto size = static_cast<qsizetype>(length.value);
            const QByteArrayView field = message.sliced(p, size);
            if (depth > 0 && length.value == IV_BYTES)
                return field.toByteArray();
            if (depth < MAX_NESTING) {
                if (auto iv = _findIv(field, depth + 1))
                    return iv;
            }
            p += size;
            break;
        }
        case 5: p += 4; break;
        case 1: p += 8; break;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

Crypt15Header parseHeader(QByteArrayView bytes)
{
    if (bytes.size() < MIN_FILE_BYTES)
        throw WaCryptException(Core::tr(u"Il file del backup è troppo corto o danneggiato."_s));
    // The first byte is the message's length, and a second byte of 1 is skipped. With 0x30 and
    // 0x01 the message covers bytes 2 to 49 and the payload starts at 50.
    const qsizetype start = static_cast<std::uint8_t>(bytes[1]) == 1 ? 2 : 1;
    const qsizetype end = start + static_cast<std::uint8_t>(bytes[0]);
    if (end > bytes.size())
        // Deliberately not translated.
        throw WaCryptException(u"L'intestazione del backup non è leggibile."_s);
    auto iv = _findIv(bytes.sliced(start, end - start), 0);
    if (!iv)
        throw WaCryptException(Core::tr(u"Questo backup non è nel formato con la chiave di 64 cifre."_s));
    return {end, *iv};
}

} // namespace Pc::WhatsApp
