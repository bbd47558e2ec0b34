#pragma once
// Reads a QR code drawn by the terminal drawer back with a real decoder (zbarimg).
#include <QString>

#include <optional>

namespace QrDecode {

// True when zbarimg (Debian zbar-tools) is installed.
bool decoderAvailable();

// Turns the drawn text back into an image and decodes it; nullopt when nothing decodes.
std::optional<QString> decodeDrawing(const QString& drawing);

} // namespace QrDecode
