#pragma once
// One stored file's entry in the backup index (".vellmora-indice.jsonl"): where the file
// came from on the phone, its size and time, the digest of its stored bytes, and whether
// the duplicate finder moved it away. Members another version wrote that this one does not
// know are kept as they came, so that a compaction writes them back. A plain value, copied
// to workers freely; IndexEntryCodec is the one place that knows its JSON.
#include "core/jsonutil.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simdjson::dom {
class object;
}

namespace Core::Transfer {

// "r" of a file the duplicate finder moved to its folder.
inline const QString REMOVED_AS_DUPLICATE = QStringLiteral("dup");

struct IndexEntry {
    std::optional<QString> phonePath; // "p": the file's own path on the phone
    std::optional<qint64> size;       // "s"
    std::optional<QString> modified;  // "m": the wire time text (UTC, milliseconds)
    std::optional<QString> removal;   // "r": REMOVED_AS_DUPLICATE once moved away
    std::optional<QString> keptPath;  // "k": the stored path of the copy kept instead
    // "xxh3": a valid digest of the stored bytes, taken for this size and time; a last key
    // that older readers ignore.
    std::optional<QByteArray> digest;
    // Every other member (and a known key of an unexpected type), in the order first seen.
    std::vector<std::pair<std::string, Json>> unknown;

    bool operator==(const IndexEntry&) const = default;

    bool isRemovedDuplicate() const { return removal == REMOVED_AS_DUPLICATE; }
};

namespace IndexEntryCodec {

// The key a line names its stored path with (relative to the phone folder, "/"-separated).
inline constexpr char PATH_KEY[] = "f";

// Appends `{"f":path,...}` and a line feed: the path, then p, s, m, r, k, the digest, and the
// unknown members, which is the order every writer of the index has always used.
void appendLine(std::string& out, const QString& path, const IndexEntry& entry);
// The entry of a line's object, and its path when the object has a string "f" (the last
// "f" counts, as in any JSON object).
IndexEntry fromObject(const simdjson::dom::object& object, std::optional<QString>& path);
// The same for ordered JSON ("f" is not part of an entry and is left out).
IndexEntry fromJson(const Json& object);
// The entry as the object of its line, without "f".
Json toJson(const IndexEntry& entry);
// True for the digest text the index keeps: Verify::HEX_LENGTH lower-case hex digits.
bool isDigestText(std::string_view text);

} // namespace IndexEntryCodec

} // namespace Core::Transfer
