#pragma once
// Some encoders write a file name that holds a lone UTF-16 surrogate as a \u escape of
// it, which is no valid JSON; the text is read with such escapes as U+FFFD instead of
// being refused whole.
#include <QByteArray>

namespace Core {

// The text with every \u escape of a lone surrogate turned into \ufffd.
QByteArray replaceLoneSurrogateEscapes(const QByteArray& text);

} // namespace Core
