#pragma once
// vellmora's answers that need no program running: --help, --version, a mistake in the
// command line, and a desktop start where no display can be reached. Checked first thing in
// main(), before any Qt application exists (creating one without a display aborts).
#include <QStringList>

#include <optional>

namespace App {

// args: the whole command line, program name first. withScreens: the build has the desktop
// program (without it every start is headless). Returns the exit status when the process
// should end at once, nothing when the program should start.
std::optional<int> answerVellmoraCommandLine(const QStringList& args, bool withScreens);
std::optional<int> answerVellmoraCommandLine(int argc, char** argv, bool withScreens);

QString vellmoraHelp();

// The server build asked for the window (no --headless, --quit, --help or --version) where
// the desktop package is not installed: says how to get either, and gives the exit status.
int refuseWindowWithoutDesktop();

} // namespace App
