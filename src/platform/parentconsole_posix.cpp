/*
 * The empty body lets callers make the call on each system.
 */
#include "platform/parentconsole.h"

namespace Platform {

void attachParentConsole() {}

} // namespace Platform
