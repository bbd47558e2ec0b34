#pragma once
// The digest of a stored file in its backup-index entry. An entry keeps its digest only
// while size and time stay those it was taken for.
#include "core/transfer/indexentry.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace Core::Transfer::IndexDigest {

// True when the entry holds a digest taken of exactly this size and time: the stored
// file was verified as this version.
bool vouchesFor(const IndexEntry* entry, qint64 size, const std::optional<QDateTime>& modified);
// Carries the digest of `existing` into `update` when both name the same size and time.
void keepDigest(const IndexEntry* existing, IndexEntry& update);
// `existing` (or a new entry of size and time) with the digest.
IndexEntry withDigest(const IndexEntry* existing, qint64 size, const std::optional<QDateTime>& modified,
                      const QByteArray& digest);

} // namespace Core::Transfer::IndexDigest
