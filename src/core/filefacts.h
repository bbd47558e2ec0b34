#pragma once
// What one lstat tells of a path (platform/os/filefacts.h), under the name core uses.
#include "platform/os/filefacts.h"

namespace Core {
using FileFacts = Platform::FileFacts;
using Platform::fileFacts;
} // namespace Core
