#pragma once
// Draws a QR code as text for a terminal, so that a PC without a screen (a home server
// run with --headless) can still show its pairing link to the phone's camera.
#include <QString>

namespace Pc {

// Two module rows per line with half-block characters. Light modules are drawn as blocks
// and dark ones as blanks, as terminals are dark by default; a quiet zone of
// TERMINAL_QR_MARGIN light modules surrounds the code. A pairing link with one address
// fits an 80 × 24 terminal.
QString drawTerminalQr(const QString& text);

inline constexpr int TERMINAL_QR_MARGIN = 2;

} // namespace Pc
