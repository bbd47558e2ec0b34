#pragma once
// The questions and notices of a file send on the terminal: the wait for the person who
// accepts on the other side, and the PIN that the other side may ask for (read as a line
// from standard input, so that a script can give it too).
#include "core/transfer/sendprompts.h"

#include <QString>

namespace App::Tool {

// `alias`: the name of the device that is sent to.
Core::Transfer::SendPrompts terminalSendPrompts(const QString& alias);

} // namespace App::Tool
