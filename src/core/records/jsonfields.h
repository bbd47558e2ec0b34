#pragma once
// Field readers of the shared records. A missing key and a JSON null both mean "not
// given"; arrays of text: any other non-array value or a non-text element makes the
// record unreadable.
#include "core/jsonutil.h"

#include <QStringList>

#include <optional>

namespace Core::Records {

// The value of a key that is present and not null, else nullptr.
const Json* presentField(const Json& j, const char* key);

// A JSON number truncated to an integer (7.9 -> 7), clamped far outside any
// meaningful value so that the conversion stays defined; none for other values.
std::optional<int> truncatedInt(const Json& value);

QStringList readTextList(const Json& j, const char* key);
Json textListToJson(const QStringList& list);

} // namespace Core::Records
