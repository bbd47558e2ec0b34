/*
 * Reads values of a parsed simdjson document and rebuilds them recursively as the program's Json.
 * The accessors drop simdjson's error code, so the type must be checked beforehand, as toJson does
 * with its switch.
 */
#include "core/fastjson.h"

namespace Core::FastJson {

using simdjson::dom::element;
using simdjson::dom::element_type;

simdjson::dom::object objectOf(element value)
{
    simdjson::dom::object members;
    [[maybe_unused]] const auto error = value.get(members);
    return members;
}

simdjson::dom::array arrayOf(element value)
{
    simdjson::dom::array items;
    [[maybe_unused]] const auto error = value.get(items);
    return items;
}

// The view points into the simdjson parser's memory, so it must be copied before that document is
// replaced or destroyed.
std::string_view stringOf(element value)
{
    std::string_view text;
    [[maybe_unused]] const auto error = value.get(text);
    return text;
}

QString qstringOf(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Json toJson(element value)
{
    switch (value.type()) {
    case element_type::OBJECT: {
        Json out = Json::object();
        // Assigning by key lets a repeated key overwrite its earlier value: {"a":1,"b":2,"a":3}
        // ends with a as 3.
        for (const auto member : objectOf(value))
            out[std::string(member.key)] = toJson(member.value);
        return out;
    }
    case element_type::ARRAY: {
        Json out = Json::array();
        for (const element item : arrayOf(value))
            out.push_back(toJson(item));
        return out;
    }
    case element_type::STRING: return Json(std::string(stringOf(value)));
    case element_type::INT64: {
        int64_t n = 0;
        [[maybe_unused]] const auto error = value.get(n);
        // simdjson reports 5 as INT64 too, so the sign decides here: 5 is stored unsigned, -5
        // signed.
        return n >= 0 ? Json(uint64_t(n)) : Json(n);
    }
    case element_type::UINT64: {
        uint64_t n = 0;
        [[maybe_unused]] const auto error = value.get(n);
        return Json(n);
    }
    case element_type::DOUBLE: {
        double n = 0;
        [[maybe_unused]] const auto error = value.get(n);
        return Json(n);
    }
    case element_type::BOOL: {
        bool b = false;
        [[maybe_unused]] const auto error = value.get(b);
        return Json(b);
    }
    case element_type::NULL_VALUE: break;
    }
    return Json(nullptr);
}

} // namespace Core::FastJson
