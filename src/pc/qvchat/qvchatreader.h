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

// Blocking reader, for workers and command-line tools. derive is replaceable for fuzzing.
QvchatContent readQvchat(const QString& file, const QString& password, const QString& outDir,
                         const KeyDerivation& derive = deriveKeys);

QCoro::Task<QvchatContent> openQvchat(QString file, QString password, QString outDir);

} // namespace Pc::Qvchat
