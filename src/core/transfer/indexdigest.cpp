/*
 * Ties a digest to the size and UTC time text it was taken for: withDigest stores them together,
 * keepDigest carries the digest into an update, and vouchesFor compares both before the digest
 * counts.
 */
#include "core/transfer/indexdigest.h"

#include "core/isodatetime.h"
#include "core/transfer/streamdigest.h"

#include <algorithm>

namespace Core::Transfer::IndexDigest {

bool vouchesFor(const IndexEntry* entry, qint64 size, const std::optional<QDateTime>& modified)
{
    if (!entry || !entry->digest || entry->size != size)
        return false;
    // No time given matches only an entry without a time; it is not a wildcard.
    return modified ? entry->modified == utcIsoText(*modified) : !entry->modified;
}

void keepDigest(const IndexEntry* existing, IndexEntry& update)
{
    // Two missing sizes would compare equal, so both must be present; two missing times do count
    // as the same.
    if (existing && existing->digest && existing->size && update.size && existing->size == update.size
        && existing->modified == update.modified)
        update.digest = existing->digest;
}

IndexEntry withDigest(const IndexEntry* existing, qint64 size, const std::optional<QDateTime>& modified,
                      const QByteArray& digest)
{
    IndexEntry entry = existing ? *existing : IndexEntry();
    // A member of the digest's key that was no valid digest gives way to this one.
    std::erase_if(entry.unknown, [](const auto& member) { return member.first == Verify::INDEX_KEY; });
    entry.size = size;
    if (modified)
        entry.modified = utcIsoText(*modified);
    entry.digest = digest;
    return entry;
}

} // namespace Core::Transfer::IndexDigest
