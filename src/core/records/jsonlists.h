#pragma once
// Arrays of text in the shared records: a missing or null key is an empty list, any
// other non-array value or a non-text element makes the record unreadable.
#include "core/jsonutil.h"

#include <QStringList>

namespace Core::Records {

QStringList readTextList(const Json& j, const char* key);
Json textListToJson(const QStringList& list);

} // namespace Core::Records
