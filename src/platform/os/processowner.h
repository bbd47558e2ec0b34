#pragma once
// The user this program runs for, and the polite stop of another process of the same
// user and program (the desktop program taking over from a headless one).
#include <QString>

namespace Platform {

QString currentUserName();

// Asks the process `pid` to stop as the system's stop request does (SIGTERM), only when it
// runs for this user and is `program`; false otherwise, or where no such request exists.
bool askOwnProcessToStop(qint64 pid, const QString& program);

// Whether the process still exists.
bool processRuns(qint64 pid);

} // namespace Platform
