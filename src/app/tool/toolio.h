#pragma once
// Output of vellmora-tool: results (JSON, help) on standard output, everything else (errors,
// log lines, progress) on standard error, so that a command's output can be piped as it is.
#include "core/errors.h"
#include "core/jsonutil.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace App::Tool {

// A mistake in the command line or its input; its message is printed and the status is 1.
class ToolError : public Core::VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

// A command line the parser refuses (unknown option, wrong number of arguments): the message
// is followed by where to find the command's help, and the status is 2.
class ArgumentError : public ToolError {
public:
    using ToolError::ToolError;
};

// Sends the process's log lines (which go to standard output) to standard error instead;
// results keep the original standard output. Called once, first thing in main().
void separateResultsFromLog();

void printResult(const QString& text);
void printJson(const Core::Json& json);
void printError(const QString& message);

// Local date-time as ISO 8601 with milliseconds and no zone.
QString localIso(const QDateTime& dateTime);

// Parses a command's arguments and answers --help. Returns the exit status when the command
// is done (help shown: 0), nothing when it should run. Throws ArgumentError on bad arguments.
// positional: the number of positional arguments required, or ANY_POSITIONAL when the
// command checks them itself.
inline constexpr qsizetype ANY_POSITIONAL = -1;
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command, const QStringList& args,
                                  qsizetype positional);

} // namespace App::Tool
