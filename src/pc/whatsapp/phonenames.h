#pragma once
// Display names from the phone's address book export ("rubrica.json"), keyed the way
// WaArchive looks phone numbers up, for chats with people WhatsApp has no name for.
#include "core/jsonutil.h"
#include "pc/whatsapp/waarchive.h"

#include <QString>

namespace Pc::WhatsApp {

// Each contact's numbers with at least 6 digits, keyed by WaArchive::_key; the first name wins.
WaArchive::Names phoneNames(const Core::Json& contacts);

// The same from a "rubrica.json" file. Throws Core::VellmoraError when it cannot be read or parsed.
WaArchive::Names readPhoneNames(const QString& rubricaJson);

// From the newest copy folder (by name, descending) inside copiesFolder that has a
// "rubrica.json"; no names when there is none.
WaArchive::Names latestPhoneNames(const QString& copiesFolder);

} // namespace Pc::WhatsApp
