/*
 * Checks that a random secret is lower-case hex with two characters per byte, and that
 * secretsEqual() accepts only texts equal over their whole length.
 */
#include "core/transfer/randomsecret.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Transfer;

TEST(RandomSecret, GivesLowerCaseHexOfTheRequestedLengthAndNeverRepeats)
{
    // The star also accepts the empty text that 0 bytes give; the length is checked apart.
    static const QRegularExpression lowerHex(u"^[0-9a-f]*$"_s);
    const struct {
        int bytes;
        qsizetype chars;
    } cases[] = {{24, 48}, {16, 32}, {8, 16}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString secret = randomSecret(c.bytes);
        EXPECT_EQ(secret.size(), c.chars);
        EXPECT_TRUE(lowerHex.match(secret).hasMatch()) << secret.toStdString();
    }
    // The default length is 24 bytes.
    EXPECT_EQ(randomSecret().size(), 48);

    // Eight bytes leave 2^64 values, so a repeat within 200 draws is practically ruled out.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(randomSecret(8));
    EXPECT_EQ(seen.size(), 200);
}

TEST(RandomSecret, SecretsEqualComparesWholeTexts)
{
    EXPECT_TRUE(secretsEqual(u"abc123"_s, u"abc123"_s));
    EXPECT_TRUE(secretsEqual(QString(), QString()));
    EXPECT_FALSE(secretsEqual(u"abc123"_s, u"abc124"_s));
    // A shared beginning is not enough, and neither is an empty text.
    EXPECT_FALSE(secretsEqual(u"abc123"_s, u"abc12"_s));
    EXPECT_FALSE(secretsEqual(u"abc"_s, QString()));
}
