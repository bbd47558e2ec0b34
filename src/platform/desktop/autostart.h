#pragma once
// Start at log-on: the program started hidden ("--hidden") when the user logs on.
// Windows: the value "Vellmora+" under the user's Run key, written through the native
// settings API (no "reg" process). Linux: an XDG autostart entry in the user's config, a
// copy of the one installed with the program when there is one.
#include <QString>

namespace Platform {

// Writes or removes the entry for the running program; failures are logged, never thrown.
// Removing an entry that is not there logs nothing.
void applyAutostart(bool enabled);
// Whether the entry exists (settings page, tests).
bool isAutostartEnabled();
// The command line the entry starts: the (installed) program's path in double quotes and
// " --hidden".
QString autostartCommand();

} // namespace Platform
