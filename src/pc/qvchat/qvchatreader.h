#pragma once
// Opens a protected chat file: checks the whole HMAC before decrypting anything, then
// streams the media entries into a folder and returns the chat. Every size in the file
// is checked against the bytes the file really holds before it is used.
#include "pc/qvchat/qvchatcontent.h"
#include "pc/qvchat/qvchatformat.h"

#include <QCoro/QCoroTask>

namespace Pc::Qvchat {

// Files asking for more PBKDF2 rounds than this are refused as damaged: a forged header
// must not keep the program deriving a key for hours.
inline constexpr qint64 QVCHAT_MAX_ITERATIONS = 10'000'000;

// Blocking reader, for workers and command-line tools. derive is replaceable for fuzzing;
// maxMedia lower than the format's own limit only in tests; keepChatJson also returns the
// "chat.json" entry's bytes, for tools that pass it on.
QvchatContent readQvchat(const QString& file, const QString& password, const QString& outDir,
                         const KeyDerivation& derive = deriveKeys, int maxMedia = QVCHAT_MAX_MEDIA,
                         bool keepChatJson = false);

// outDir is created when missing, readable by the current user only. A media entry that
// cannot be written whole fails the open with FileSystemError and leaves no file behind.
QCoro::Task<QvchatContent> openQvchat(QString file, QString password, QString outDir);

// Where a chat is opened: a new owner-only folder in the system's temporary folder,
// named "vellmora_qvchat_…". The caller deletes it when the chat is closed.
inline constexpr const char* EXTRACT_FOLDER_PREFIX = "vellmora_qvchat_";
QString newExtractFolder();

} // namespace Pc::Qvchat
