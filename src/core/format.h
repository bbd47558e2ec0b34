#pragma once
// Sizes and remaining times written the same way on every screen and in the transfer
// code: a decimal comma, units of 1024, whole minutes.
#include <QString>

#include <chrono>

namespace Core {

// 1536 -> "1,5 KB"; at most "TB" (1 PB -> "1024,0 TB"); not translated.
QString formatBytes(double n);

// 45 s -> "meno di un minuto" (translated), 9 min 59 s -> "9 min", 2 h 5 min -> "2 h 5 min".
QString formatDuration(std::chrono::milliseconds d);

} // namespace Core
