/*
 * Reads optional fields out of JSON records and converts text lists both ways, with presentField()
 * deciding for readTextList() whether a value was given at all.
 */
#include "core/records/jsonfields.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Core::Records {

const Json* presentField(const Json& j, const char* key)
{
    const auto it = j.find(key);
    // The pointer refers into j and is valid only while j lives unchanged.
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

std::optional<int> truncatedInt(const Json& value)
{
    constexpr double LIMIT = 1e9;
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(d))
        return std::nullopt;
    // Clamped before the cast, since a double outside int's range has no defined conversion: 1e12
    // gives 1000000000, -7.9 gives -7.
    return static_cast<int>(std::trunc(std::clamp(d, -LIMIT, LIMIT)));
}

QStringList readTextList(const Json& j, const char* key)
{
    const Json* it = presentField(j, key);
    if (!it)
        return {};
    const auto bad = [key] {
        return VellmoraError(u"Elenco illeggibile: \"%1\" non è un elenco di testi"_s.arg(QString::fromLatin1(key)));
    };
    if (!it->is_array())
        throw bad();
    QStringList out;
    out.reserve(static_cast<qsizetype>(it->size()));
    for (const Json& item : *it) {
        if (!item.is_string())
            throw bad();
        out << fromStd(item.get<std::string>());
    }
    return out;
}

Json textListToJson(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(toStd(s));
    return out;
}

} // namespace Core::Records
