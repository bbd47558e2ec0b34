// Key text and header of crypt15 files.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/translations.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {
constexpr qsizetype MIN_FILE_BYTES = 20;
constexpr int MAX_NESTING = 3;
constexpr int MAX_VARINT_BYTES = 10;
constexpr std::uint64_t IV_BYTES = 16;
} // namespace

std::optional<QByteArray> parseUserKey(const QString& text)
{
    static const QRegularExpression separators(u"[\\s-]"_s);
    static const QRegularExpression hex64(u"^[0-9a-f]{64}$"_s);
    const QString digits = QString(text).remove(separators).toLower();
    if (!hex64.match(digits).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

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
        case 0:
            p += _varint(message, p).consumed;
            break;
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
        case 5:
            p += 4;
            break;
        case 1:
            p += 8;
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Crypt15Header parseHeader(QByteArrayView bytes)
{
    if (bytes.size() < MIN_FILE_BYTES)
        throw WaCryptException(Core::tr(u"Il file del backup è troppo corto o danneggiato."_s));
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
