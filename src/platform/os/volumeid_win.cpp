#include "platform/os/volumeid.h"

namespace Platform {

// A drive letter that is missing is recognised by isVolumeMissing; no id is kept on Windows.
std::optional<QString> volumeIdOf(const QString&)
{
    return std::nullopt;
}

} // namespace Platform
