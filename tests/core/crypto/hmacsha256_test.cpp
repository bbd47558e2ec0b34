/*
 * Checks hmacSha256 against known key, message and digest triples and against empty input.
 */
#include "core/crypto/hmacsha256.h"

#include <gtest/gtest.h>

using namespace Core::Crypto;

TEST(HmacSha256, MatchesRfc4231)
{
    struct Case {
        QByteArray key;
        QByteArray message;
        QByteArray mac;
    };
    // SHA-256 works on 64-byte blocks, so the 131-byte key takes the path where an overlong key is
    // hashed before use.
    const Case cases[] = {
        {QByteArray(20, '\x0b'), "Hi There",
         QByteArray::fromHex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7")},
        {"Jefe", "what do ya want for nothing?",
         QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")},
        {QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         QByteArray::fromHex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.constData());
        EXPECT_EQ(hmacSha256(c.key, c.message).toHex(), c.mac.toHex());
    }
    // An empty key and message are valid input and still give a full 32-byte digest.
    EXPECT_EQ(hmacSha256({}, {}).size(), 32);
}
