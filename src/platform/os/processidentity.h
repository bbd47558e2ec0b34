#pragma once
// Whether a process recorded earlier still runs: a process id is reused by the system, so
// it is told apart by its start time as well. Any thread.
#include <QtGlobal>

#include <optional>

namespace Platform {

// This process's id.
qint64 currentProcessId();
// An opaque mark of when the process with this id started (the same for the whole life
// of that process); none when no such process runs.
std::optional<qint64> processStartMark(qint64 pid);

} // namespace Platform
