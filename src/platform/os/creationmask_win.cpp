#include "platform/os/creationmask.h"

namespace Platform {

bool isSharedFolder(const QString&)
{
    return false;
}

void makeNewFilesPrivate(bool) {}

} // namespace Platform
