#pragma once
// Log lines about requests refused before anyone was authenticated (wrong pairing codes,
// unpaired senders, malformed requests). Anyone on the network can cause them as fast as
// they like, so each client address gets a few lines per window and all addresses
// together a bounded number; the lines left out are counted, and the next line written
// for that address (or in total) says how many.
#include <QString>

namespace Core::RefusalLog {

constexpr int LINES_PER_ADDRESS = 10; // per window
constexpr int LINES_IN_TOTAL = 120;   // per window, all addresses together
constexpr int WINDOW_SECONDS = 600;

void info(const QString& address, const QString& line);
void error(const QString& address, const QString& line);

} // namespace Core::RefusalLog
