#pragma once
// A throwaway device identity, generated once per test process, for test servers.
#include "core/identity/identity.h"

namespace TestSupport {

const Core::Identity::Identity& testIdentity();

} // namespace TestSupport
