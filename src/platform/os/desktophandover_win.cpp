#include "platform/os/desktophandover.h"

namespace Platform {

// Windows installs one program with its window: there is nothing to hand over to.
void handOverTo(const char*, char**) {}

} // namespace Platform
