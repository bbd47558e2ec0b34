#pragma once
// Reading a settings file must never stop the program: a missing file gives the defaults,
// and a file that cannot be read, is not JSON, or holds a value of the wrong type gives
// what could be read before the fault, a log line, and a kept copy of its bytes
// (keptcopy.h), so that the next save cannot silently drop what was skipped.
#include "core/jsonutil.h"

#include <QString>

#include <functional>

namespace Core {

// `read` fills the record key by key and throws at the first key it cannot read; a
// throw is logged under `unreadableMessage` and answered with false.
bool readSettingsLogged(const QString& unreadableMessage, const std::function<void()>& read);

// Reads the file at `path`, if there is one, through `read` as above.
void readSettingsFile(const QString& path, const QString& unreadableMessage,
                      const std::function<void(const Json&)>& read);

} // namespace Core
