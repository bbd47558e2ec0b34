#include "platform/os/display.h"

namespace Platform {

// A Windows session always has its desktop.
bool hasDisplay()
{
    return true;
}

} // namespace Platform
