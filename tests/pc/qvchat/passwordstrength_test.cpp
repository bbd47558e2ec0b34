#include "pc/qvchat/passwordstrength.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Qvchat::checkPassword;

namespace {
const QString COMMON = u"La password contiene una parola troppo comune (come password o whatsapp)."_s;
const QString REPEATS = u"La password ripete troppe volte lo stesso carattere."_s;
const QString SEQUENCE = u"La password contiene una sequenza facile da indovinare (come 12345, abcde o qwerty)."_s;
} // namespace

TEST(PasswordStrength, LevelsAndRefusals)
{
    const struct {
        QString password;
        int level;
        std::optional<QString> message;
    } cases[] = {
        {u""_s, 0, std::nullopt},
        {u"Gatto#Blu-2024"_s, 2, std::nullopt},
        {u"Żółw#Ąę-2024x"_s, 2, std::nullopt}, // letters of any alphabet
        {u"GattoBlu2024x"_s, 1, std::nullopt}, // no symbol: medium
        {u"Ga#2x"_s, 1, std::nullopt},         // short: medium
        {u"gattoblurosso"_s, 0, std::nullopt},
        {u"MyPassWord#2024"_s, 0, COMMON},
        {u"P4ssw0rd!x9Z"_s, 0, COMMON}, // digits standing for letters
        {u"W3lc0me#2024"_s, 0, COMMON},
        {u"$egret0#2024"_s, 0, COMMON},
        {u"#Amore2024!!"_s, 0, COMMON},           // only letters: a short word
        {u"Amoreggiare#2024"_s, 2, std::nullopt}, // the short word inside longer letters
        {u"ab#1ab#1ab#1ab#1"_s, 0, REPEATS},      // four different characters
        {u"Gatto####Blu1"_s, 0, REPEATS},
        {u"Gatto###Blu1"_s, 2, std::nullopt},
        {u"Xy#12345Zq"_s, 0, SEQUENCE},
        {u"Xy#54321Zq"_s, 0, SEQUENCE},
        {u"Xy#1234Zq!w"_s, 2, std::nullopt}, // four in a row is allowed
        {u"Zq#LMNOPw9"_s, 0, SEQUENCE},      // case does not matter
        {u"Zq#lkjhgw9"_s, 0, SEQUENCE},      // keyboard row reversed
        {u"Zq#67890w!"_s, 0, SEQUENCE},      // the digit row ends with 0 again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto s = checkPassword(c.password);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.message, c.message);
    }
}

TEST(PasswordStrength, Marks)
{
    const auto s = checkPassword(u"abc defgh"_s);
    EXPECT_FALSE(s.isLong);
    EXPECT_TRUE(s.letter);
    EXPECT_FALSE(s.digit);
    EXPECT_FALSE(s.symbol); // whitespace is no symbol
    const auto t = checkPassword(u"1234567890?"_s);
    EXPECT_TRUE(t.isLong);
    EXPECT_FALSE(t.letter);
    EXPECT_TRUE(t.digit);
    EXPECT_TRUE(t.symbol);
}
