/*
 * Checks that a pairing link survives the way from PairLink to URI text and back, and that damaged
 * or foreign text is turned down. The tests start from sample(), write it with toUri(), alter the
 * result as text and hand it to fromUri(), which answers an empty optional on refusal. looksCut()
 * is asked about the same text to tell a link that ends too early from one that is wrong in
 * another way.
 */
#include "core/transfer/pairlink.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Transfer;

namespace {

// 64 upper-case hex digits, which percent-encoding leaves alone, so the tests can find and replace
// this string inside a finished URI.
const QString FP = u"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"_s;

PairLink sample()
{
    return PairLink{u"PC di Anna"_s, FP, {u"192.168.1.20"_s, u"10.0.0.5"_s}, 53317, u"00ff00ff00ff00ff"_s};
}

} // namespace

TEST(PairLink, ToUriWritesTheFormEncodedQueryInKeyOrder)
{
    EXPECT_EQ(sample().toUri(), u"vellmoraplus://pair?n=PC+di+Anna&f="_s + FP
                                    + u"&i=192.168.1.20%2C10.0.0.5&p=53317&c=00ff00ff00ff00ff"_s);

    PairLink odd = sample();
    // The literal plus must come out as %2B, because a bare + in the query already stands for a
    // blank; é becomes its two UTF-8 bytes, %C3%A9.
    odd.name = u"Café+Ü&=?"_s;
    odd.ips = {u"2001:db8::5"_s};
    const QString uri = odd.toUri();
    EXPECT_TRUE(uri.contains(u"n=Caf%C3%A9%2B%C3%9C%26%3D%3F&"_s)) << uri.toStdString();
    EXPECT_TRUE(uri.contains(u"i=2001%3Adb8%3A%3A5&"_s)) << uri.toStdString();
}

TEST(PairLink, FromUriReadsBackWhatToUriWrote)
{
    PairLink odd = sample();
    // The emoji lies outside the 16-bit range, so it takes two QString units but four UTF-8 bytes;
    // blank and plus side by side must not be confused.
    odd.name = u"Café + Ü&=? 😀"_s;
    odd.ips = {u"2001:db8::5"_s, u"192.168.1.2"_s};
    for (const PairLink& link : {sample(), odd}) {
        SCOPED_TRACE(link.name.toStdString());
        const auto back = PairLink::fromUri(link.toUri());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, link);
    }

    // A link without addresses still pairs (the phone then searches by discovery).
    PairLink noIps = sample();
    noIps.ips.clear();
    EXPECT_EQ(PairLink::fromUri(noIps.toUri())->ips, QStringList());
    // Scheme and host are not case-sensitive; the fingerprint is read in upper case.
    QString shouting = sample().toUri().replace(u"vellmoraplus://pair"_s, u"VellmoraPlus://PAIR"_s);
    shouting.replace(FP, FP.toLower());
    EXPECT_EQ(PairLink::fromUri(shouting), sample());
}

TEST(PairLink, FromUriRefusesOtherLinks)
{
    const QString good = sample().toUri();
    // Each row changes one thing in a good link. QString(good) makes a copy first, since replace()
    // edits in place. 70000 lies above 65535, the highest port.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"web address", u"https://example.com/?n=a"_s},
        {"other host", QString(good).replace(u"//pair"_s, u"//pairx"_s)},
        {"missing code", QString(good).replace(u"&c=00ff00ff00ff00ff"_s, QString())},
        {"empty code", QString(good).replace(u"c=00ff00ff00ff00ff"_s, u"c="_s)},
        {"port not a number", QString(good).replace(u"p=53317"_s, u"p=abc"_s)},
        {"port out of range", QString(good).replace(u"p=53317"_s, u"p=70000"_s)},
        {"short fingerprint", QString(good).replace(FP, FP.left(63))},
        {"fingerprint not hex", QString(good).replace(FP, QString(64, u'Z'))},
        {"far too long", good + u"&x="_s + QString(5000, u'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PairLink::fromUri(c.text).has_value());
    }
}

// A link copied from a terminal or a mail: broken over lines, or cut by a shell at "&".
TEST(PairLink, ReadsALinkBrokenOverLinesAndTellsACutOne)
{
    const QString good = sample().toUri();
    const qsizetype mid = good.indexOf(u"&p="_s);
    // The offsets matter: 20 falls right after "?", 40 and 70 fall inside the fingerprint, which
    // starts at 35. Ten characters before "&p=" the text ends in the "%" of "%2C", so that cut
    // also splits an escape.
    const struct {
        const char* name;
        QString text;
        bool reads;
        bool cut;
    } cases[] = {
        {"whole", good, true, false},
        {"line break inside a value", good.left(40) + u"\n"_s + good.mid(40), true, false},
        {"CRLF and indent before a key", good.left(mid) + u"\r\n   "_s + good.mid(mid), true, false},
        {"three pieces with blanks", good.left(20) + u" "_s + good.mid(20, 50) + u"\t"_s + good.mid(70), true, false},
        {"cut at the first &", good.left(good.indexOf(u'&')), false, true},
        {"cut at a later &", good.left(mid), false, true},
        {"cut inside a key's value", good.left(mid - 10), false, true},
        {"only the scheme", u"vellmoraplus://pair?"_s, false, true},
        {"not a link", u"https://example.com/?n=a"_s, false, false},
        {"a bad port is no cut", QString(good).replace(u"p=53317"_s, u"p=abc"_s), false, false},
        {"empty", QString(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = PairLink::fromUri(c.text);
        EXPECT_EQ(link.has_value(), c.reads);
        if (link) {
            EXPECT_EQ(*link, sample());
        }
        // A cut link never reads, but an unreadable one is not always cut: with p=abc all the keys
        // are there, so the answer is no.
        EXPECT_EQ(PairLink::looksCut(c.text), c.cut);
    }
}
