#pragma once
// Names in the backup store: one folder per phone (its alias made safe for Windows),
// the special folders inside it, the index file and the dated folders ("stamps").
#include <QDateTime>
#include <QString>

#include <optional>

namespace Core::Transfer {

inline const QString WHATSAPP_FOLDER = QStringLiteral("Backup WhatsApp");
inline const QString MESSAGES_FOLDER = QStringLiteral("Messaggi chiamate rubrica");
inline const QString APPS_FOLDER = QStringLiteral("App");
inline const QString REMOVED_DUPLICATES_FOLDER = QStringLiteral("Duplicati rimossi");
inline const QString INDEX_FILE_NAME = QStringLiteral(".vellmora-indice.jsonl");
inline const QString PART_SUFFIX = QStringLiteral(".part");
// What the PC knows of the kept ".part" files of a phone folder; ".vellmora..." at the
// top, so restore and the duplicate finder skip it like the index.
inline const QString PART_RECORDS_FILE_NAME = QStringLiteral(".vellmora-parti.json");

// Characters Windows forbids, control characters and DEL, the bidirectional overrides
// and isolates (which make "x\u202egpj.exe" show as "xexe.jpg"), lone surrogates and
// U+FFFD (what a lone surrogate of the wire becomes) turn into "_", one each; invisible
// marks (U+200E, U+200F, U+061C, U+FEFF, U+200B, U+00AD, U+2028, U+2029) are removed; then
// the ends are trimmed and a trailing run of dots and blanks removed. A Windows device
// name is then mapped as avoidReservedDeviceName says, on every system (a backup disk
// may be read on Windows), and a name over 255 UTF-8 bytes is shortened to its start, "~",
// a digest of the whole and its extension. May give "".
QString safeFolderName(const QString& name);
// True when safeFolderName gives a non-empty name back unchanged (a pair of surrogates and
// a system that reserves device names aside): one pass without building a copy.
bool keepsFolderName(QStringView name);
// "CON", "nul.txt", "COM1 .log", "CONIN$", "LPT¹" (any case; the part before the first
// dot, trailing blanks ignored) -> the name with "_" in front; other names unchanged.
QString avoidReservedDeviceName(const QString& name);

// True for the four folders that restore and the duplicate finder skip at the top of a
// phone folder.
bool isSpecialFolder(const QString& topLevelName);

// Local time -> "2025-03-04 21.07".
QString stampOf(const QDateTime& local);
// The local time a folder name starts with ("2025-03-04 21.07…"), seconds zero; none
// when the name does not start with a valid stamp.
std::optional<QDateTime> parseStamp(const QString& folderName);

} // namespace Core::Transfer
