/*
 * Converts between JSON arrays of text and QStringList, keeping order and repeats in both
 * directions.
 */
#include "core/records/jsonlists.h"

#include "core/errors.h"

using namespace Qt::StringLiterals;

namespace Core::Records {

QStringList readTextList(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return {};
    // Builds the error without throwing it, so both checks below share one message that names the
    // key.
    const auto bad = [key] {
        return VellmoraError(u"Elenco illeggibile: \"%1\" non è un elenco di testi"_s.arg(QString::fromLatin1(key)));
    };
    if (!it->is_array())
        throw bad();
    QStringList out;
    out.reserve(static_cast<qsizetype>(it->size()));
    for (const Json& item : *it) {
        // One wrong element rejects the whole list: ["a", 1] throws instead of returning just "a".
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
