/*
 * Compares the incremental hash with Qt's one-shot SHA-256 after the first 4096 bytes, after the
 * remaining 145,904 of 150,000, and for no input at all.
 */
#include "pc/duplicates/sha256stream.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using Pc::Duplicates::Sha256Stream;

TEST(Sha256Stream, PrefixDigestAndContinuationMatchTheWholeHash)
{
    const QByteArray data = QByteArray("abc").repeated(50'000);
    Sha256Stream s;
    s.update(data.constData(), 4096);
    EXPECT_EQ(s.digest(), QCryptographicHash::hash(data.left(4096), QCryptographicHash::Sha256));
    const Sha256Stream branch = s; // a copy goes on independently
    // Taking a digest must not close the stream, which continues here from byte 4096.
    s.update(data.constData() + 4096, size_t(data.size() - 4096));
    EXPECT_EQ(s.digest(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    EXPECT_EQ(branch.digest(), QCryptographicHash::hash(data.left(4096), QCryptographicHash::Sha256));
    EXPECT_EQ(Sha256Stream().digest().toHex(),
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}
