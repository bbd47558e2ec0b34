#pragma once
// "vellmora --quit", the menu entry's "Quit" action: ends this user's desktop program (the
// one whose process number is in the data folder) as its exit entry does, and waits for it.
// The headless services are the service manager's to stop.

namespace App {

int quitRunningDesktop(int argc, char** argv);

} // namespace App
