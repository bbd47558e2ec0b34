#pragma once
// nlohmann's ordered_json keeps keys in insertion order, which the wire formats and
// stored files rely on; these helpers cross between it and Qt strings.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace Core {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s)
{
    return s.toStdString();
}
inline QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// Deepest nesting of arrays and objects read from outside (request bodies, answers, files
// anyone may edit). The protocol's bodies and the stored files nest a handful of levels;
// copying, comparing or writing a value recurses once per level, so text nested tens of
// thousands of levels deep would overflow the stack.
constexpr int MAX_JSON_DEPTH = 64;

// True when arrays and objects in the text nest deeper than `maxDepth` (brackets inside
// strings do not count). A linear scan that needs no parse, so it is safe on any bytes.
inline bool jsonNestsDeeperThan(const QByteArray& bytes, int maxDepth = MAX_JSON_DEPTH)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Parses text as JSON; nullopt on any syntax error and on nesting deeper than
// MAX_JSON_DEPTH (no exception escapes).
inline std::optional<Json> parseJson(const QByteArray& bytes)
{
    if (jsonNestsDeeperThan(bytes))
        return std::nullopt;
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

inline QByteArray dumpJson(const Json& j, int indent = -1)
{
    const std::string s = j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Typed field readers that never throw: a missing or mistyped field gives the fallback.
inline QString jsonString(const Json& j, const char* key, const QString& fallback = {})
{
    if (!j.is_object())
        return fallback;
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? fromStd(it->get<std::string>()) : fallback;
}

inline std::optional<QString> jsonOptString(const Json& j, const char* key)
{
    if (!j.is_object())
        return std::nullopt;
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

inline bool jsonBool(const Json& j, const char* key, bool fallback = false)
{
    if (!j.is_object())
        return fallback;
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

inline qint64 jsonInt(const Json& j, const char* key, qint64 fallback = 0)
{
    if (!j.is_object())
        return fallback;
    auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return static_cast<qint64>(it->get<double>());
    return fallback;
}

} // namespace Core
