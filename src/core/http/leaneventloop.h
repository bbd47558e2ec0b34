#pragma once

namespace Core::Http {

// Chooses Qt's plain poll-based event loop for a program without widgets, before its
// QCoreApplication is made. The GLib loop that Qt picks by default on Linux writes to its
// wake-up descriptor for every posted event and every socket notifier switched on or off,
// several system calls for each request and each TLS record a server reads. Elsewhere,
// and when the user has chosen a loop through the environment, nothing changes.
void preferLeanEventLoop();

} // namespace Core::Http
