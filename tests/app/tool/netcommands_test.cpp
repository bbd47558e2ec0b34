// vellmora-tool send, note and discover run as real processes: against a test phone on
// loopback, and (as root) between two network namespaces joined by a virtual cable.
#include "core/jsonutil.h"
#include "tests/support/plainlistener.h"
#include "tests/support/testphone.h"
#include "tests/support/testsupport.h"

#include <QProcess>
#include <functional>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using TestSupport::TestPhone;

namespace {

// Runs the command-line tool as a child process and checks three things: its exit status, what it
// prints, and what the other side received. Most tests share a fixture that writes a settings file
// pairing the tool with an in-process test phone, then start the tool and wait for it while the
// event loop runs, since the phone answers from that same loop. Tests that must act in the middle
// of a transfer start the tool, watch its error output for a message, act, and only then wait for
// the end. The last test needs no phone: two copies of the tool discover each other.
const QString TOKEN = QString(48, u'5');

// The status is -1 unless the process ended normally. Standard output stays as raw bytes, while
// the error text is decoded because it is compared with accented messages.
struct ToolRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// Starts vellmora-tool (optionally inside a network namespace) with its own data folder.
// `input`: what the user types (standard input is closed after it).
std::unique_ptr<QProcess> startTool(const QString& dataDir, const QStringList& args, const QString& netns = {},
                                    const std::optional<QByteArray>& input = std::nullopt)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VELLMORA_DATA_DIR"_s, dataDir);
    p->setProcessEnvironment(environment);
    // Without this, standard input would be a pipe that stays open, and a tool asking a question
    // would wait for an answer until the timeout. The null device gives it end of file at once.
    if (!input)
        p->setStandardInputFile(QProcess::nullDevice());
    const QString tool = TestSupport::binDir() + u"/vellmora-tool"_s;
    if (netns.isEmpty())
        p->start(tool, args);
    else
        p->start(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, netns, tool} + args);
    if (input) {
        // The process has to be running before the answers are written. Closing the channel
        // afterwards lets the data go out first and then gives the tool an end of file, so a
        // further question cannot block it.
        p->waitForStarted();
        p->write(*input);
        p->closeWriteChannel();
    }
    return p;
}

// Waits for the process while this process's event loop keeps serving the test phone.
ToolRun finish(QProcess& p, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    ToolRun r;
    // A blocking waitForFinished() here would stop the test phone from answering, and the tool
    // would wait for a reply that cannot come. On timeout the result keeps status -1 and empty
    // texts.
    if (!TestSupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeout)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // These return only what has not been read yet. A test that already drained the error output
    // while waiting has to append r.err to its own text to get the whole.
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class NetCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "it");
        // The paired phone as the tool will find it in its settings: the fingerprint ties the
        // entry to the test phone's certificate, the alias is the name expected in messages, and
        // the token is what the phone should receive.
        Core::Json phone = Core::Json::object();
        phone["fingerprint"] = Core::toStd(m_phone.fingerprint());
        phone["alias"] = "Telefono di Anna";
        phone["token"] = Core::toStd(TOKEN);
        phone["ips"] = Core::Json::array({"127.0.0.1"});
        phone["pairedAt"] = "2025-03-05T14:30:00.000";
        Core::Json settings = Core::Json::object();
        settings["pairedPhones"] = Core::Json::array({phone});
        TestSupport::writeFile(m_data.filePath(u"settings.json"_s), Core::dumpJson(settings));
    }

    // The process object is a temporary that lives until the end of the full expression, so the
    // reference given to finish() stays valid for the whole wait.
    ToolRun run(const QStringList& args) { return finish(*startTool(m_data.path(), args)); }
    QString to() const { return u"127.0.0.1:"_s + QString::number(m_phone.port()); }

    QTemporaryDir m_data;
    QTemporaryDir m_files;
    TestPhone m_phone;
};

} // namespace

TEST_F(NetCommands, SendAndNoteReachThePairedPhoneWithItsToken)
{
    const QString file = m_files.filePath(u"relazione.pdf"_s);
    TestSupport::writeFile(file, QByteArray(200'000, 'r'));
    // Lower case on purpose: the stored entry must still be found, or the offer would go out
    // without the token checked below. The note further down passes the fingerprint unchanged.
    const ToolRun sent = run({u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint().toLower(), file});
    EXPECT_EQ(sent.status, 0) << sent.err.toStdString();
    ASSERT_EQ(m_phone.prepares.size(), 1);
    EXPECT_EQ(m_phone.prepares.first()["vellmora"]["token"], Core::toStd(TOKEN));
    EXPECT_EQ(m_phone.prepares.first()["info"]["deviceType"], "desktop");
    ASSERT_EQ(m_phone.uploads.size(), 1);
    EXPECT_EQ(m_phone.uploads.first().body, TestSupport::readFile(file));

    const ToolRun noted = run({u"note"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), u"ciao dal PC"_s});
    EXPECT_EQ(noted.status, 0) << noted.err.toStdString();
    ASSERT_EQ(m_phone.notes.size(), 1);
    EXPECT_EQ(m_phone.notes.first()["text"], "ciao dal PC");
    EXPECT_EQ(m_phone.notes.first()["token"], Core::toStd(TOKEN));
}

TEST_F(NetCommands, FailuresPrintTheSendersTexts)
{
    const QString file = m_files.filePath(u"a.txt"_s);
    TestSupport::writeFile(file, "abc");
    // Well formed, but not the test phone's. It makes the first case fail on the certificate, and
    // lets the address and missing-file cases fail for their own reason and not because of the
    // fingerprint.
    const QString otherFp = QString(64, u'E');
    const struct {
        const char* name;
        QStringList args;
        QString expected;
    } cases[] = {
        {"another certificate",
         {u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, otherFp, file},
         u"Non riesco a stabilire una connessione sicura con 127.0.0.1. Riavvia Vellmora+ su entrambi."_s},
        {"refused by the phone",
         {u"send"_s, u"--to"_s, u"127.0.0.1:1"_s, u"--fingerprint"_s, otherFp, file},
         u"127.0.0.1 non è raggiungibile"_s},
        {"bad fingerprint",
         {u"note"_s, u"--to"_s, to(), u"--fingerprint"_s, u"abc"_s, u"x"_s},
         u"Impronta non valida"_s},
        {"bad address",
         {u"note"_s, u"--to"_s, u"127.0.0.1:99999"_s, u"--fingerprint"_s, otherFp, u"x"_s},
         u"Indirizzo non valido: 127.0.0.1:99999"_s},
        {"no file", {u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, otherFp}, u"manca almeno un file"_s},
    };
    // Each case must end with status 1, which also tells an orderly failure from a crash or
    // timeout, reported as -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    }
    // No case may get as far as offering a file. In the first one the phone is reachable, so this
    // shows that the certificate is checked before anything about the file is sent.
    EXPECT_TRUE(m_phone.prepares.isEmpty());
}

TEST_F(NetCommands, SendAsksForThePinAndWaitsForTheAccept)
{
    const QString file = m_files.filePath(u"foto.jpg"_s);
    TestSupport::writeFile(file, QByteArray(200'000, 'f'));
    m_phone.pin = u"4321"_s;
    m_phone.holdPrepares = true;
    // A wrong PIN first, then the right one.
    auto tool = startTool(m_data.path(), {u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), file},
                          {}, QByteArray("1111\n4321\n"));
    QString err;
    // The offer with the right PIN waits for the person on the phone, who accepts.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // Each read removes the text from the pipe, so it is collected here. The PIN questions
            // checked at the end are printed before the awaited message and would otherwise be
            // lost.
            err += QString::fromUtf8(tool->readAllStandardError());
            return err.contains(u"In attesa che Telefono di Anna accetti i file…"_s);
        },
        std::chrono::seconds(30)))
        << err.toStdString();
    // The offers without the right PIN were answered straight away; only the one with 4321 is
    // being held.
    EXPECT_EQ(m_phone.preparesWaiting(), 1);
    m_phone.acceptHeld();
    const ToolRun sent = finish(*tool);
    err += sent.err;
    EXPECT_EQ(sent.status, 0) << err.toStdString();
    EXPECT_TRUE(err.contains(u"Telefono di Anna chiede un PIN. Scrivilo e premi Invio: "_s)) << err.toStdString();
    // One question for the first refusal and one after 1111 is turned down; 4321 ends the asking.
    EXPECT_EQ(err.count(u"chiede un PIN"_s), 2);
    EXPECT_TRUE(err.contains(u"Il PIN non è giusto."_s));
    // The first offer carries no PIN, because the tool learns that one is needed only from the
    // phone's answer. Three offers are therefore expected: none, 1111, 4321.
    EXPECT_EQ(m_phone.pinsGiven, (QList<std::optional<QString>>{std::nullopt, u"1111"_s, u"4321"_s}));
    ASSERT_EQ(m_phone.uploads.size(), 1);
    EXPECT_EQ(m_phone.uploads.first().body, TestSupport::readFile(file));
}

TEST_F(NetCommands, SendGivesUpWhenNobodyAcceptsAndTellsThePhone)
{
    const QString file = m_files.filePath(u"a.txt"_s);
    TestSupport::writeFile(file, "abc");
    m_phone.holdPrepares = true;
    // The phone holds the offer and nobody calls acceptHeld(), so the only way out for the tool is
    // its own waiting limit, kept short here.
    const ToolRun r = run(
        {u"send"_s, u"--wait"_s, u"1"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), file});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(
        u"Su Telefono di Anna nessuno ha accettato l'invio in tempo. Riprova quando qualcuno è pronto ad accettarlo."_s))
        << r.err.toStdString();
    // The phone did take the connection, so running out of time must not be reported as a network
    // failure.
    EXPECT_FALSE(r.err.contains(u"non è raggiungibile"_s));
    EXPECT_EQ(m_phone.cancels, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(m_phone.uploads.isEmpty());
    // A wait of 0 is expected to fail too.
    EXPECT_EQ(run({u"send"_s, u"--wait"_s, u"0"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), file})
                  .status,
              1);
}

TEST_F(NetCommands, AStopRequestWhileWaitingCancelsAndTellsThePhone)
{
    const QString file = m_files.filePath(u"a.txt"_s);
    TestSupport::writeFile(file, "abc");
    m_phone.holdPrepares = true;
    auto tool = startTool(m_data.path(), {u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), file});
    QString err;
    // The stop request must arrive while the offer is pending. Sent earlier, it could end the tool
    // before the phone had heard of it, and there would be nothing to cancel.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            err += QString::fromUtf8(tool->readAllStandardError());
            return err.contains(u"In attesa che Telefono di Anna accetti i file…"_s);
        },
        std::chrono::seconds(30)))
        << err.toStdString();
    tool->terminate(); // as Ctrl+C
    const ToolRun r = finish(*tool);
    err += r.err;
    // A tool simply ended by the signal would give -1 from finish(); 1 means that it handled the
    // request and exited by itself.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(err.contains(u"Invio annullato."_s)) << err.toStdString();
    EXPECT_EQ(m_phone.cancels, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(m_phone.uploads.isEmpty());
}

TEST_F(NetCommands, WhatThePeerCannotDoIsSaidInEnglish)
{
    // Replaces the Italian choice written by SetUp; the tool reads it when it starts, so it has to
    // be in place before the first run.
    TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "en");
    const QString file = m_files.filePath(u"a.txt"_s);
    TestSupport::writeFile(file, "abc");
    TestSupport::PlainListener plain;
    // The listener's address is used together with the paired phone's fingerprint, which is why
    // the messages expected from it still name Telefono di Anna.
    const QString plainTo = u"127.0.0.1:"_s + QString::number(plain.port());
    // The two statuses serve different cases: 404 answers the note and must be explained as a
    // missing feature, 403 answers the file offer and must read as a refusal.
    m_phone.noteStatus = 404;
    m_phone.prepareStatus = 403;
    const QString unencrypted = u"Telefono di Anna accepts only unencrypted transfers, which Vellmora+ does not make."_s;
    const struct {
        const char* name;
        QStringList args;
        QString expected;
    } cases[] = {
        {"plain-HTTP receiver, files",
         {u"send"_s, u"--to"_s, plainTo, u"--fingerprint"_s, m_phone.fingerprint(), file},
         unencrypted},
        {"plain-HTTP receiver, note",
         {u"note"_s, u"--to"_s, plainTo, u"--fingerprint"_s, m_phone.fingerprint(), u"x"_s},
         unencrypted},
        {"no note route",
         {u"note"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), u"x"_s},
         u"Telefono di Anna does not take notes: send the text as a file."_s},
        {"declined",
         {u"send"_s, u"--to"_s, to(), u"--fingerprint"_s, m_phone.fingerprint(), file},
         u"The other device can't receive files right now."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
        // The library's own error text must not reach the user, least of all in the plain-HTTP
        // cases, where the handshake fails.
        EXPECT_FALSE(r.err.contains(u"SSL"_s)) << r.err.toStdString();
    }
    // Checked after all the cases: neither the file nor the note may have gone to the listener
    // unencrypted as a fallback.
    EXPECT_TRUE(plain.onlyTlsHandshakesAndDescriptorProbes());
}

// Two hosts on one virtual cable, each in its own network namespace: an announcement from
// one side is answered, and both see each other. Needs root and iproute2.
TEST(NetCommandsNamespaces, TwoHostsFindEachOther)
{
    if (geteuid() != 0 || QStandardPaths::findExecutable(u"ip"_s).isEmpty())
        GTEST_SKIP() << "needs root and the ip command";
    // The process id keeps simultaneous runs apart and the names short: Linux allows 15 characters
    // for an interface, and "vmA" with a seven-digit id takes 10.
    const QString suffix = QString::number(getpid());
    const QString nsA = u"vmA"_s + suffix, nsB = u"vmB"_s + suffix;
    const QString vethA = u"vmA"_s + suffix, vethB = u"vmB"_s + suffix;
    const auto ip = [](const QStringList& args) { return QProcess::execute(u"ip"_s, args); };
    // Runs on every way out, including a skip halfway through the setup or a failed ASSERT.
    // Deleting a namespace also removes the virtual interface inside it. Declared before the two
    // processes, it is destroyed after them.
    struct Cleanup {
        std::function<void()> f;
        ~Cleanup() { f(); }
    } cleanup{[&] {
        ip({u"netns"_s, u"del"_s, nsA});
        ip({u"netns"_s, u"del"_s, nsB});
    }};

    // The order matters. The namespaces must exist before the cable's ends are moved into them,
    // addresses are given after the move because moving an interface clears them, and the default
    // routes come last because a route through an interface that is down is refused.
    const QList<QStringList> setup{
        {u"netns"_s, u"add"_s, nsA},
        {u"netns"_s, u"add"_s, nsB},
        {u"link"_s, u"add"_s, vethA, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, vethB},
        {u"link"_s, u"set"_s, vethA, u"netns"_s, nsA},
        {u"link"_s, u"set"_s, vethB, u"netns"_s, nsB},
        {u"-n"_s, nsA, u"addr"_s, u"add"_s, u"10.231.0.1/24"_s, u"dev"_s, vethA},
        {u"-n"_s, nsB, u"addr"_s, u"add"_s, u"10.231.0.2/24"_s, u"dev"_s, vethB},
        {u"-n"_s, nsA, u"link"_s, u"set"_s, vethA, u"up"_s},
        {u"-n"_s, nsB, u"link"_s, u"set"_s, vethB, u"up"_s},
        {u"-n"_s, nsA, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {u"-n"_s, nsB, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        // As on a home network, the group is reached through the default route.
        {u"-n"_s, nsA, u"route"_s, u"add"_s, u"default"_s, u"dev"_s, vethA},
        {u"-n"_s, nsB, u"route"_s, u"add"_s, u"default"_s, u"dev"_s, vethB},
    };
    // Even root may lack the right to do this, for example in a container, so a failed step skips
    // the test instead of failing it.
    for (const QStringList& step : setup) {
        if (ip(step) != 0)
            GTEST_SKIP() << "network namespaces not available: ip " << step.join(u' ').toStdString();
    }

    QTemporaryDir dataA, dataB;
    auto listener = startTool(dataB.path(), {u"discover"_s, u"--seconds"_s, u"30"_s, u"--stop-after"_s, u"1"_s}, nsB);
    QByteArray listenerLog;
    // The listener must be ready before the other side announces itself, or it could miss the
    // announcement. The wait also ends if the listener exits early, so that its status and log
    // show the reason below without the full 30 seconds passing.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            listenerLog += listener->readAllStandardError();
            return listenerLog.contains("Ricerca dispositivi avviata (porta 53317)")
                   || listener->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30)));
    auto announcer = startTool(dataA.path(),
                               {u"discover"_s, u"--announce"_s, u"--seconds"_s, u"30"_s, u"--stop-after"_s, u"1"_s},
                               nsA);
    // Both run on their own, so the order of the two waits does not matter. Each stops after one
    // device or 30 seconds, well within the 60 that finish() allows.
    const ToolRun a = finish(*announcer);
    const ToolRun b = finish(*listener);
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    ASSERT_EQ(b.status, 0) << listenerLog.toStdString() << b.err.toStdString();

    // One JSON line per device heard; the answer may arrive twice (group and direct).
    const Core::Json heardByA = Core::parseJson(a.out.split('\n').first()).value_or(Core::Json());
    const Core::Json heardByB = Core::parseJson(b.out.split('\n').first()).value_or(Core::Json());
    // The addresses are crossed: each side must report the other's, so a tool that heard only its
    // own announcement would fail here.
    EXPECT_EQ(heardByA.value("address", ""), "10.231.0.2");
    EXPECT_EQ(heardByB.value("address", ""), "10.231.0.1");
    EXPECT_NE(heardByA.value("fingerprint", ""), heardByB.value("fingerprint", ""));
    EXPECT_EQ(heardByA.value("fingerprint", "").size(), 64u);
}
