// What a newcomer meets with vellmora-phone against a real `vellmora --headless`: a pairing
// link broken over lines or cut by the shell, a PC that cannot be reached, and Ctrl+C while
// pairing.
#include "tests/app/phonebackupfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

using namespace PhoneBackupFixture;

const QString QUOTE_HINT = u"Mettilo tra apici singoli: vellmora-phone pair 'vellmoraplus://pair?...'"_s;

QString firewallHint(int port)
{
    return u"controlla che il suo firewall lasci passare la porta "_s + QString::number(port) + u" (TCP e UDP)."_s;
}

TEST_F(VellmoraPhone, PairsWithALinkBrokenOverLinesAndTellsToQuoteACutOne)
{
    const QString link = m_link.toUri();
    // What a shell passes on when the link is typed without quotes: the text up to the first "&".
    const PhoneRun cut = phone({u"pair"_s, link.left(link.indexOf(u'&'))});
    EXPECT_EQ(cut.code, 2);
    EXPECT_TRUE(cut.out.contains(u"Questo non è un collegamento di abbinamento"_s)) << cut.out.toStdString();
    EXPECT_TRUE(cut.out.contains(QUOTE_HINT)) << cut.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(support() + u"/settings.json"_s));

    // Something that is no link at all gets no word about quotes.
    const PhoneRun other = phone({u"pair"_s, u"https://example.com/"_s});
    EXPECT_EQ(other.code, 2);
    EXPECT_FALSE(other.out.contains(QUOTE_HINT)) << other.out.toStdString();

    // Quoted but broken over two lines, with the second line indented: it pairs.
    const qsizetype mid = link.indexOf(u"&p="_s);
    const PhoneRun broken = phone({u"pair"_s, link.left(mid) + u"\n    "_s + link.mid(mid)});
    ASSERT_EQ(broken.code, 0) << broken.out.toStdString();
    EXPECT_TRUE(broken.out.contains(u"Abbinato a"_s)) << broken.out.toStdString();
}

// A link pasted with a blank where it broke reaches the program in two arguments.
TEST_F(VellmoraPhone, PairsWithALinkInTwoPieces)
{
    const QString link = m_link.toUri();
    const qsizetype mid = link.indexOf(u"&p="_s);
    const PhoneRun pieces = phone({u"pair"_s, link.left(mid), link.mid(mid)});
    EXPECT_EQ(pieces.code, 0) << pieces.out.toStdString();
    EXPECT_TRUE(pieces.out.contains(u"Abbinato a"_s)) << pieces.out.toStdString();
}

TEST_F(VellmoraPhone, AnUnreachablePcNamesItsPortAndTheFirewall)
{
    // Pairing with a link whose PC does not answer.
    Core::Transfer::PairLink away = m_link;
    away.port = TestSupport::freePort();
    const PhoneRun unpaired = phone({u"pair"_s, away.toUri()});
    EXPECT_EQ(unpaired.code, 1);
    EXPECT_TRUE(unpaired.out.contains(u"non è raggiungibile"_s)) << unpaired.out.toStdString();
    EXPECT_TRUE(unpaired.out.contains(firewallHint(away.port))) << unpaired.out.toStdString();

    // A backup to a paired PC that is off.
    pair();
    stopPc();
    const PhoneRun run = phone({u"backup"_s, u"--kind"_s, u"data"_s}, 120s);
    EXPECT_EQ(run.code, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(u"Nessun PC abbinato è raggiungibile."_s)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(firewallHint(m_port))) << run.out.toStdString();
}

TEST_F(VellmoraPhone, CtrlCWhilePairingSaysNothingChanged)
{
    // A "PC" that takes the connection and never answers: the pairing waits.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Core::Transfer::PairLink link = m_link;
    link.port = silent.serverPort();
    QProcess pairing;
    startPhone(pairing, support(), {u"pair"_s, link.toUri()});
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, 60s));
    ::kill(pid_t(pairing.processId()), SIGINT);
    ASSERT_TRUE(ended(pairing));
    EXPECT_EQ(pairing.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pairing.exitCode(), 4);
    const QString out = QString::fromUtf8(pairing.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"Abbinamento interrotto: non è cambiato niente."_s)) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(support() + u"/settings.json"_s));
}

} // namespace
