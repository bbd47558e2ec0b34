#pragma once
// JSON text written straight into a string where many small values are written one after
// another (a backup index line per stored file). The bytes are those dumpJson gives for
// the same values: plain text and whole numbers are written directly, anything else by the
// JSON library itself, so its escaping stays exactly its own.
#include "core/jsonutil.h"

#include <string>
#include <string_view>

namespace Core::JsonText {

// `text` (UTF-8) as a JSON string.
void appendString(std::string& out, std::string_view text);
// Any value.
void appendValue(std::string& out, const Json& value);

} // namespace Core::JsonText
