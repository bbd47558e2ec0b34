/*
 * Appends JSON values to the caller's string, writing plain ASCII and integers directly and
 * leaving the rest to the library.
 */
#include "core/jsontext.h"

#include <algorithm>

namespace Core::JsonText {
namespace {

// Text that JSON keeps as it is between quotes.
bool isPlain(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
}

void appendByLibrary(std::string& out, const Json& value)
{
    // Invalid UTF-8 becomes U+FFFD instead of raising an exception.
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

void appendString(std::string& out, std::string_view text)
{
    if (!isPlain(text)) {
        appendByLibrary(out, Json(std::string(text)));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void appendValue(std::string& out, const Json& value)
{
    // Unsigned is tested before integer because is_number_integer() is true for both, and values
    // above the signed 64-bit maximum would come out negative.
    if (value.is_string())
        appendString(out, value.get_ref<const std::string&>());
    else if (value.is_number_unsigned())
        out += std::to_string(value.get<std::uint64_t>());
    else if (value.is_number_integer())
        out += std::to_string(value.get<std::int64_t>());
    else
        appendByLibrary(out, value);
}

} // namespace Core::JsonText
