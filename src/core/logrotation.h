#pragma once
// Opening the log in a program that may turn out to be a second instance: the running
// instance writes to the same file, so an oversized log is rotated only once this process
// knows that it goes on running. Programs without that question use Log::init().

namespace Core {

// Log::init() without its rotation.
void initLogWithoutRotation();
// The rotation of Log::init(), for the process that goes on running: a log over 5 MiB
// becomes "vellmora-vecchio.log" and the new file begins with the start line.
void rotateLogIfOversized();

} // namespace Core
