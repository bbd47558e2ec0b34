#pragma once
// JSON read with simdjson where much of it arrives at once (a phone's batch of file offers,
// a backup index of many thousand lines): its document is walked directly, and turned into
// the program's ordered JSON only where the rest of the program needs that.
#include "core/jsonutil.h"

#include <simdjson.h>

#include <string_view>

namespace Core::FastJson {

// The members or items of a value already known to be an object or an array.
simdjson::dom::object objectOf(simdjson::dom::element value);
simdjson::dom::array arrayOf(simdjson::dom::element value);
// The text of a value already known to be a string.
std::string_view stringOf(simdjson::dom::element value);
// UTF-8 text of the document (a string or a key) as a Qt string.
QString qstringOf(std::string_view text);

// The value as the ordered JSON the general parser builds from the same text: members in
// the order first seen, the last value of a key given twice, non-negative integers
// unsigned.
Json toJson(simdjson::dom::element value);

} // namespace Core::FastJson
