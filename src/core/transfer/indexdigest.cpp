#include "core/transfer/indexdigest.h"

#include "core/isodatetime.h"
#include "core/transfer/streamdigest.h"

namespace Core::Transfer::IndexDigest {
namespace {

bool sameFacts(const Json& a, const Json& b)
{
    return a.contains("s") && b.contains("s") && jsonInt(a, "s", -1) == jsonInt(b, "s", -2) &&
           jsonOptString(a, "m") == jsonOptString(b, "m");
}

bool isDigest(const QString& text)
{
    if (text.size() != Verify::HEX_LENGTH)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> of(const Json& entry)
{
    const auto text = jsonOptString(entry, Verify::INDEX_KEY);
    if (!text || !isDigest(*text))
        return std::nullopt;
    return text->toLatin1();
}

void keepDigest(const Json* existing, Json& update)
{
    if (!existing || !update.is_object())
        return;
    const auto digest = of(*existing);
    if (digest && sameFacts(*existing, update))
        update[Verify::INDEX_KEY] = digest->toStdString();
}

Json withDigest(const Json* existing, qint64 size, const std::optional<QDateTime>& modified, const QByteArray& digest)
{
    Json entry = existing && existing->is_object() ? *existing : Json::object();
    entry.erase(Verify::INDEX_KEY);  // re-added last
    entry["s"] = size;
    if (modified)
        entry["m"] = toStd(utcIsoText(*modified));
    entry[Verify::INDEX_KEY] = digest.toStdString();
    return entry;
}

} // namespace Core::Transfer::IndexDigest
