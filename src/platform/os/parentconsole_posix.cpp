/*
 * Keeps the shared declaration callable here with an empty body, so callers need no platform
 * check.
 */
#include "platform/os/parentconsole.h"

namespace Platform {

void attachParentConsole() {}

} // namespace Platform
