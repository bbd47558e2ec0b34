#pragma once
// The process-wide log: one text file of time-stamped lines in the data folder's
// "logs", mirrored to standard output. Safe to call from any thread; lines keep the
// order of the calls.
#include <QString>
#include <exception>

namespace Core {

class Log {
public:
    // Chooses the data folder, rotates a log over 5 MiB, opens the file, writes the start line.
    // A log that grows past 6 MiB while the program runs is rotated at once (one old file kept).
    static void init();
    static void i(const QString& message);
    static void e(const QString& message);
    static void e(const QString& message, const QString& error, const QString& stackTrace = {});
    static void e(const QString& message, const std::exception& error);
    // Makes every line written so far reach the file.
    static void flush();
    // Full path of the current log file; empty before init().
    static QString filePath();
    // Text put before every line (the phone's background entry uses "[auto] ").
    static void setLinePrefix(const QString& prefix);
    // Whether lines are mirrored to standard output (they always reach the file). A
    // program on a terminal shows the user its own messages and the log only when asked.
    static void setMirrored(bool mirrored);
    // Mirrored unless standard output is a terminal and the user did not ask for the log
    // (--verbose): a journal or a pipe keeps every line.
    static void mirrorUnlessTerminal(bool verbose);
    static bool mirroredToConsole();

    // Exposed for tests: the line format without writing it.
    static QString formatLine(const QString& level, const QString& message);

    static constexpr qint64 ROTATE_ABOVE_BYTES = 5'242'880;
    // While running, a log is rotated once a line would take it past this: a little more
    // than the start's limit, so that a log kept at start is not rotated by its next lines.
    static constexpr qint64 ROTATE_WHILE_RUNNING_ABOVE_BYTES = ROTATE_ABOVE_BYTES + 1'048'576;
};

} // namespace Core
