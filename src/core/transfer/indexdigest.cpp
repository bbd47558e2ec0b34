#include "core/transfer/indexdigest.h"

#include "core/isodatetime.h"
#include "core/transfer/streamdigest.h"

#include <algorithm>

namespace Core::Transfer::IndexDigest {
namespace {

bool sameFacts(const Json& a, const Json& b)
{
    return a.contains("s") && b.contains("s") && jsonInt(a, "s", -1) == jsonInt(b, "s", -2) &&
           jsonOptString(a, "m") == jsonOptString(b, "m");
}

bool isDigest(const std::string& text)
{
    if (text.size() != std::size_t(Verify::HEX_LENGTH))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::optional<QByteArray> of(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(Verify::INDEX_KEY);
    if (it == entry.end() || !it->is_string() || !isDigest(it->get_ref<const std::string&>()))
        return std::nullopt;
    return QByteArray::fromStdString(it->get_ref<const std::string&>());
}

bool vouchesFor(const Json* entry, qint64 size, const std::optional<QDateTime>& modified)
{
    if (!entry || !of(*entry) || !entry->contains("s") || jsonInt(*entry, "s", -1) != size)
        return false;
    const auto stored = jsonOptString(*entry, "m");
    return modified ? stored == utcIsoText(*modified) : !stored;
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
