#include "platform/os/devicenames.h"

namespace Platform {

bool reservesDeviceNames()
{
    return false;
}

} // namespace Platform
