#pragma once
// A full disk and the last system error, as core names them; the per-OS codes live in the
// platform layer (platform/os/oserror.h says which codes mean a full disk where).
#include "platform/os/oserror.h"

namespace Core {
using Platform::clearLastOsError;
using Platform::isDiskFullCode;
using Platform::lastOsError;
} // namespace Core
