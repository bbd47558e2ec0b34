#pragma once
// The transfer digest computed straight from the hashing library, to check the receiver's
// and the store's digests against an independent reference.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <QByteArray>

inline QByteArray referenceDigest(const QByteArray& bytes)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.constData(), size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), qsizetype(sizeof canonical.digest)).toHex();
}
