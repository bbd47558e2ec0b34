#include "platform/os/devicenames.h"

namespace Platform {

// "CON", "nul.txt" or "COM1 " open the device, not a file, in any folder.
bool reservesDeviceNames()
{
    return true;
}

} // namespace Platform
