#pragma once
// vellmora-phone's own explanations: the program's help, each command's help, the version,
// and the answer to a mistake in the command line. All of them are given before the support
// folder is opened, so that they work anywhere.
#include <QString>

#include <optional>

namespace PhoneApp {

struct CommandLine;

QString phoneHelp();
// The help of one command; nothing for a name that is not a command.
std::optional<QString> phoneCommandHelp(const QString& command);

// Prints the help, the version or the mistake the command line asks for and returns the
// exit status; nothing when the command should run.
std::optional<int> answerWithoutEngine(const CommandLine& line);

} // namespace PhoneApp
