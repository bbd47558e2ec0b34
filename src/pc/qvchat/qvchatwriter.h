#pragma once
// Writes a protected chat file: clear header, one AES-256-CTR stream of entries
// ("chat.json", then each media file streamed in chunks), HMAC-SHA256 over everything
// before it. The file appears under its name only once complete.
#include "pc/qvchat/qvchatcontent.h"
#include "pc/qvchat/qvchatformat.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace Pc::Qvchat {

using MediaFor = std::function<std::optional<QString>(const QvchatMessage&)>;
// Gives every message of the chat, in order, to the visitor. The writer walks it twice
// (once to measure "chat.json", once to write it), so it must give the same messages each
// time; a long chat can then be written without being held in memory.
using MessageVisitor = std::function<void(const QvchatMessage&)>;
using MessageSource = std::function<void(const MessageVisitor&)>;
MessageSource messagesOf(const QList<QvchatMessage>& messages);
using Progress = std::function<void(double)>;

// One media file taken into the export.
struct QvchatMedia {
    qint64 messageId = 0;
    QString file;
    QString entryName;
};

// The random and time inputs of one export; tests fix them to pin the bytes.
struct QvchatSecrets {
    QByteArray salt;
    QByteArray nonce;
    int iterations = QVCHAT_ITERATIONS;
    QDateTime exportedAt;
    static QvchatSecrets fresh();
};

// The media files of the messages, in message order, leaving out those without a file.
QList<QvchatMedia> takeMedia(const MessageSource& messages, const MediaFor& mediaFor);
QList<QvchatMedia> takeMedia(const QList<QvchatMessage>& messages, const MediaFor& mediaFor);

// Blocking writer, for workers and command-line tools; progress is called on this thread.
void writeQvchat(const QvchatChat& chat, const QList<QvchatMessage>& messages, const QList<QvchatMedia>& media,
                 const Progress& progress, const QString& password, const std::optional<QString>& phone,
                 const QString& outFile, const QvchatSecrets& secrets = QvchatSecrets::fresh());
void writeQvchat(const QvchatChat& chat, const MessageSource& messages, const QList<QvchatMedia>& media,
                 const Progress& progress, const QString& password, const std::optional<QString>& phone,
                 const QString& outFile, const QvchatSecrets& secrets = QvchatSecrets::fresh());

// Runs the writer on a worker; mediaFor is called here, progress arrives on this thread.
QCoro::Task<void> exportQvchat(QvchatChat chat, MediaFor mediaFor, QList<QvchatMessage> messages, Progress progress,
                               QString password, std::optional<QString> phone, QString outFile);

} // namespace Pc::Qvchat
