#pragma once
// The digest of a stored file in its backup-index entry: a last key that older readers
// ignore. An entry keeps its digest only while size and time stay those it was taken for.
#include "core/jsonutil.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace Core::Transfer::IndexDigest {

// The digest of an entry; nullopt when it has none.
std::optional<QByteArray> of(const Json& entry);
// True when the entry holds a digest taken of exactly this size and time: the stored
// file was verified as this version.
bool vouchesFor(const Json* entry, qint64 size, const std::optional<QDateTime>& modified);
// Carries the digest of `existing` into `update` when both name the same size and time.
void keepDigest(const Json* existing, Json& update);
// `existing` (or a new entry of size and time) with the digest as its last key.
Json withDigest(const Json* existing, qint64 size, const std::optional<QDateTime>& modified, const QByteArray& digest);

} // namespace Core::Transfer::IndexDigest
