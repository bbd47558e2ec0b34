#pragma once
// The byte layout shared by the protected chat writer and reader: constants, key
// derivation, the clear header, entry names and the "chat.json" entry.
#include "pc/qvchat/qvchatcontent.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace Pc::Qvchat {

inline constexpr char QVCHAT_MAGIC[] = "QVCHAT";
inline constexpr int QVCHAT_MAGIC_SIZE = 6;
inline constexpr quint8 QVCHAT_VERSION = 1;
inline constexpr int QVCHAT_PREAMBLE_SIZE = 11; // magic, version, header length
inline constexpr int QVCHAT_ITERATIONS = 210'000;
inline constexpr int QVCHAT_SALT_SIZE = 16;
inline constexpr int QVCHAT_NONCE_SIZE = 16;
inline constexpr int QVCHAT_MAC_SIZE = 32;
inline constexpr qint64 QVCHAT_CHUNK = 65'536;
// The most media files one protected chat carries. Opening extracts each into a file of
// its own, so a file made of a huge number of (even empty) entries would keep the viewer
// busy for minutes and fill the disk with files; the writer refuses such a chat up front
// rather than produce a file that no reader opens.
inline constexpr int QVCHAT_MAX_MEDIA = 20'000;
inline constexpr char QVCHAT_CHAT_ENTRY[] = "chat.json";

struct QvchatKeys {
    QByteArray encryption; // AES-256 key
    QByteArray mac;        // HMAC-SHA256 key
};

// PBKDF2-HMAC-SHA256 to 64 bytes, split in two halves.
QvchatKeys deriveKeys(const QByteArray& password, const QByteArray& salt, int iterations);
using KeyDerivation = std::function<QvchatKeys(const QByteArray& password, const QByteArray& salt, int iterations)>;

QByteArray u32(quint32 v);
QByteArray u64(quint64 v);
quint32 readU32(const char* p);
quint64 readU64(const char* p);

QByteArray headerJson(const QByteArray& salt, const QByteArray& nonce, int iterations);

// "m/" + five-digit index + the file's own extension when it is 1-8 ASCII letters or digits.
QString mediaEntryName(int index, const QString& fileName);
bool isMediaEntryName(const QString& name);

// Local date-time as 2024-03-05T09:07:00.123 (no zone designator).
QString isoLocal(const QDateTime& t);
std::optional<QDateTime> parseIsoLocal(const QString& text);

// "chat.json" is built in pieces so that a long chat is never held whole: the text up to
// and including the "[" of "messages", one object per message joined by ",", then "]}".
QByteArray chatJsonHead(const QvchatChat& chat, const std::optional<QString>& phone, const QDateTime& exportedAt);
QByteArray messageJson(const QvchatMessage& m, const QHash<qint64, QString>& entryNames);
inline constexpr char CHAT_JSON_SEPARATOR = ',';
inline constexpr char CHAT_JSON_TAIL[] = "]}";

// The whole entry at once, for small chats and tests.
QByteArray chatJson(const QvchatChat& chat, const QList<QvchatMessage>& messages,
                    const QHash<qint64, QString>& entryNames, const std::optional<QString>& phone,
                    const QDateTime& exportedAt);

// The reader's failure texts, shared with the tools that report them.
QString damagedMessage();
// Why a chat with more than QVCHAT_MAX_MEDIA media files is neither written nor opened.
QString tooManyMediaMessage(int limit = QVCHAT_MAX_MEDIA);

} // namespace Pc::Qvchat
