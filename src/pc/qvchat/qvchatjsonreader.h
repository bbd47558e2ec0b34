#pragma once
// Reads the "chat.json" entry of a protected chat as it is decrypted, a slice at a time:
// only one message at a time is ever held as JSON, so a long chat costs its messages and
// not several copies of its text.
#include "pc/qvchat/qvchatcontent.h"

#include <functional>

namespace Pc::Qvchat {

// Fills `into` with the next n plain bytes of the entry (fails as the reader does).
using ReadPlain = std::function<void(char* into, qint64 n)>;

// Parses an entry of `size` bytes, all of which are read, also when the text ends early.
// The messages' "media" keep their entry names; c.media is left to the caller, who knows
// the extracted files. keepText also stores the entry's bytes in c.chatJson.
// Fails with the damaged-file message on malformed or too deeply nested text.
QvchatContent readChatJson(qint64 size, const ReadPlain& read, bool keepText = false);

// Fills c.media from the messages' entry names and the files extracted under them.
void linkMedia(QvchatContent& c, const QHash<QString, QString>& extracted);

} // namespace Pc::Qvchat
