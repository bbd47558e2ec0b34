// The real PC program, started headless in a temporary data folder on a free port.
#include "core/identity/identity.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// Starts the vellmora binary as a child process and checks what it prints, logs, answers over
// HTTPS and UDP, and returns as its exit code. A Program owns one child for its scope, while the
// fixture owns the data folder and port, so two Programs in one test meet on the same data.
// Starting returns before the receiver listens, so tests wait for a known line before they send
// requests. Those lines are searched in the child's merged output, or in its log file when
// standard output is replaced.
class Program {
public:
    enum class PortFrom { Flag, Environment };
    // `inChild` runs in the child before the program starts (async-signal-safe calls only).
    Program(const QString& dataDir, quint16 port, PortFrom from = PortFrom::Flag, std::function<void()> inChild = {})
    {
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.insert(u"VELLMORA_DATA_DIR"_s, dataDir);
        // The default backup and receive folders lie in the home folder: keep them in the test's.
        env.insert(u"HOME"_s, dataDir);
        // An inherited value must not decide the port: the child gets it either from --port or
        // from this variable, never from both.
        env.remove(u"VELLMORA_PORT"_s);
        QStringList args{u"--headless"_s};
        if (from == PortFrom::Flag)
            args << u"--port"_s << QString::number(port);
        else
            env.insert(u"VELLMORA_PORT"_s, QString::number(port));
        m_process.setProcessEnvironment(env);
        // Errors and normal output share one stream, so one readAll() in printed() sees both.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Must be set before start(). QProcess calls it after setting up its own channels, so a
        // descriptor replaced there stays replaced in the program.
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.start(TestSupport::binDir() + u"/vellmora"_s, args);
    }
    ~Program()
    {
        // A failed ASSERT leaves the test early with the child still running. It must be gone
        // before the fixture removes the data folder and the next test starts.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // readAll() drains the pipe, so the text is gathered in m_output and a later call still finds
    // a line that came earlier, even after the process has ended. A match may therefore be old.
    bool printed(const QString& text, std::chrono::milliseconds timeout = 20s)
    {
        return waitUntil(
            [&] {
                m_output += QString::fromUtf8(m_process.readAll());
                return m_output.contains(text);
            },
            timeout);
    }
    // A process that failed to start is NotRunning too, so callers also check its output, log or
    // exit code.
    bool finished(std::chrono::milliseconds timeout = 20s)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_output;
};

class VellmoraHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::writeFile(QDir(m_data.path()).filePath(u"language.txt"_s), "it");
        m_port = TestSupport::freePort();
    }
    QString listening() const { return u"Ricevitore in ascolto sulla porta %1"_s.arg(m_port); }
    QString logPath() const { return QDir(m_data.path()).filePath(u"logs/vellmora.log"_s); }
    QString logText() const { return QString::fromUtf8(TestSupport::readFile(logPath())); }
    // Lines reach the log file as they are written, whatever happens to standard output.
    bool logged(const QString& text, std::chrono::milliseconds timeout = 30s) const
    {
        // Reads the whole file again at each poll, so lines from earlier runs on the same folder
        // match as well.
        return waitUntil([&] { return logText().contains(text); }, timeout);
    }
    // Computed from the certificate on disk, so call it once the program is up and has written the
    // file.
    QString certFingerprint() const
    {
        return Core::Identity::Identity::fingerprintOfPem(
            QString::fromUtf8(TestSupport::readFile(QDir(m_data.path()).filePath(u"cert.pem"_s))));
    }
    // Returns the HTTP status and the body. The -w format adds a newline and the code after the
    // body, so the split is at the last newline: {"a":1}\n200 gives 200 and {"a":1}, and newlines
    // inside the body survive. Without any response curl writes 000, which becomes 0.
    std::pair<int, QByteArray> curl(const QStringList& args)
    {
        QProcess p;
        // -k accepts the certificate the program made for itself. The 20 s limit is below the 30 s
        // wait, so curl gives up first.
        p.start(u"curl"_s, QStringList{u"-sk"_s, u"--max-time"_s, u"20"_s, u"-w"_s, u"\n%{http_code}"_s} + args);
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30s));
        QByteArray out = p.readAllStandardOutput();
        const qsizetype cut = out.lastIndexOf('\n');
        return {out.mid(cut + 1).toInt(), out.left(cut)};
    }
    QString url(const char* path) const { return u"https://127.0.0.1:%1%2"_s.arg(m_port).arg(QLatin1StringView(path)); }

    QTemporaryDir m_data;
    quint16 m_port = 0;
};

TEST_F(VellmoraHeadless, SecondStartFindsTheFirstAndEndsWithCodeZero)
{
    Program first(m_data.path(), m_port, Program::PortFrom::Environment);
    // The first must be listening before the second starts, or it would be undecided which of them
    // finds the other.
    ASSERT_TRUE(first.printed(listening()));
    Program second(m_data.path(), m_port, Program::PortFrom::Environment);
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // It says what runs and how to reach it; no window is mentioned on a headless PC.
    EXPECT_TRUE(second.printed(u"[INFO] Vellmora+ è già in esecuzione su questo PC: questa seconda copia si chiude"_s));
    EXPECT_TRUE(second.printed(u"Per amministrarlo: vellmora-tool phones"_s));
    // The process has ended and its output was already read, so there is nothing to wait for.
    EXPECT_FALSE(second.printed(u"finestra"_s, 0s));
    EXPECT_TRUE(first.printed(u"Richiesta di mostrare la finestra"_s));
    EXPECT_TRUE(logText().contains(u"Vellmora+ è già in esecuzione su questo PC: questa seconda copia si chiude"_s));
}

TEST_F(VellmoraHeadless, SecondStartLeavesTheRunningInstancesLogInPlace)
{
    Program first(m_data.path(), m_port);
    ASSERT_TRUE(first.printed(listening()));
    // The running instance's log grew past the rotation limit.
    {
        QFile log(logPath());
        ASSERT_TRUE(log.open(QIODevice::Append));
        // 5 x 1024 x 1024 = 5,242,880 bytes plus the newline, so the size passes 5 MiB whatever
        // the log held before. The newline keeps the next entry on its own line.
        log.write(QByteArray(5'242'880, 'x') + '\n');
    }
    Program second(m_data.path(), m_port);
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_data.path()).filePath(u"logs/vellmora-vecchio.log"_s)));
    // The first instance goes on writing where everyone reads its log.
    EXPECT_TRUE(logged(u"Richiesta di mostrare la finestra"_s));
}

// Standard output that cannot take text (nobody reads the pipe, the reader went away, it
// was closed) must not stop the PC: it serves, logs to its file and stops on SIGTERM.
TEST_F(VellmoraHeadless, KeepsServingWhateverHappensToItsOutput)
{
    enum class Output { FullPipe, ReaderGone, Closed };
    const std::pair<const char*, Output> cases[] = {
        {"a pipe nobody reads", Output::FullPipe},
        {"a pipe whose reader went away", Output::ReaderGone},
        {"closed", Output::Closed},
    };
    for (const auto& [name, output] : cases) {
        SCOPED_TRACE(name);
        // Without this, "PC pronto" from the previous case would satisfy logged() at once, before
        // the new process is ready.
        QFile::remove(logPath());
        int pipeEnds[2] = {-1, -1};
        // Close-on-exec keeps the original ends out of the program, while the dup2 copy on
        // standard output survives. If the child inherited the read end, its pipe would never lose
        // its last reader.
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096); // the smallest pipe: the pairing QR code alone fills it
        // Closed before the start, so the first write already finds no reader. The -1 tells the
        // cleanup at the end to skip it.
        if (output == Output::ReaderGone)
            ::close(std::exchange(pipeEnds[0], -1));
        const int writeEnd = pipeEnds[1];
        const bool closed = output == Output::Closed;
        {
            // Standard output no longer reaches QProcess here, so this test relies on logged()
            // instead of printed(). The lambda captures plain values because it runs in the forked
            // child.
            Program program(m_data.path(), m_port, Program::PortFrom::Flag, [writeEnd, closed] {
                if (closed)
                    ::close(STDOUT_FILENO);
                else
                    ::dup2(writeEnd, STDOUT_FILENO);
            });
            ::close(writeEnd);
            ASSERT_TRUE(logged(u"PC pronto"_s)) << logText().toStdString();
            if (output == Output::FullPipe) {
                int held = 0;
                // FIONREAD counts the unread bytes. More than zero proves that the program really
                // writes into this pipe, which the test never empties.
                EXPECT_TRUE(waitUntil([&] { return ::ioctl(pipeEnds[0], FIONREAD, &held) == 0 && held > 0; }, 30s));
            }
            const auto [registerStatus, registered] = curl(
                {u"--data-binary"_s, uR"({"alias":"Telefono di prova"})"_s, url("/api/localsend/v2/register")});
            EXPECT_EQ(registerStatus, 200);
            EXPECT_TRUE(logged(u"Si è presentato Telefono di prova"_s));
            const auto [infoStatus, info] = curl({url("/api/localsend/v2/info")});
            EXPECT_EQ(infoStatus, 200);
            program.process().terminate();
            ASSERT_TRUE(program.finished());
            EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.process().exitCode(), 0);
            EXPECT_TRUE(logged(u"Arresto richiesto: chiudo il ricevitore"_s));
        }
        // The read end stays open until the child has ended; closing it sooner would turn the full
        // pipe into one without a reader.
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
    }
}

TEST_F(VellmoraHeadless, CurlTalksToTheReceiver)
{
    Program program(m_data.path(), m_port);
    ASSERT_TRUE(program.printed(listening()));

    const auto [infoStatus, info] = curl({url("/api/localsend/v2/info")});
    EXPECT_EQ(infoStatus, 200);
    const QJsonObject descriptor = QJsonDocument::fromJson(info).object();
    EXPECT_EQ(descriptor.value(u"port"_s).toInt(), m_port);
    // The announced fingerprint must be that of the certificate on disk, since a peer uses it to
    // recognise the PC.
    EXPECT_EQ(descriptor.value(u"fingerprint"_s).toString(), certFingerprint());
    EXPECT_EQ(descriptor.value(u"version"_s).toString(), u"2.1"_s);
    EXPECT_EQ(descriptor.value(u"protocol"_s).toString(), u"https"_s);

    // The chunked header makes curl send the body without a Content-Length, so the receiver has to
    // find its end from the chunks. The reply must equal the info descriptor byte for byte.
    const auto [registerStatus,
                registered] = curl({u"-H"_s, u"Transfer-Encoding: chunked"_s, u"--data-binary"_s,
                                    uR"({"alias":"Telefono di prova"})"_s, url("/api/localsend/v2/register")});
    EXPECT_EQ(registerStatus, 200);
    EXPECT_EQ(registered, info);
    EXPECT_TRUE(program.printed(u"Si è presentato Telefono di prova (127.0.0.1)"_s));

    // With no data curl sends a GET, and this path answers only the POST above: the result is 404,
    // not 405.
    const auto [wrongStatus, wrong] = curl({url("/api/localsend/v2/register")});
    EXPECT_EQ(wrongStatus, 404);
    EXPECT_EQ(wrong, R"({"message":"Non trovato"})");

    // The data folder is new and nothing was paired, so the token "t" belongs to no known device
    // and the note is refused with 403.
    const auto [noteStatus, note] = curl(
        {u"--data-binary"_s, uR"({"info":{"alias":"x"},"text":"ciao","token":"t"})"_s, url("/api/vellmora/v1/note")});
    EXPECT_EQ(noteStatus, 403);
    EXPECT_TRUE(note.contains("\"vellmoraMessage\":\"Questo dispositivo non è abbinato.\""));
}

TEST_F(VellmoraHeadless, ThePortFlagMovesTheReceiverButNotDiscovery)
{
    const quint16 discoveryPort = TestSupport::programDiscoveryPort();
    Program program(m_data.path(), m_port);
    ASSERT_TRUE(program.printed(u"Ricerca dispositivi avviata (porta %1)"_s.arg(discoveryPort)));

    // A LocalSend peer that announces itself on the discovery port hears where to connect.
    QUdpSocket peer;
    // A second loopback address with ShareAddress lets the peer use the same port number as the
    // program on one machine, and the answer comes back to this socket.
    ASSERT_TRUE(peer.bind(QHostAddress(u"127.0.0.2"_s), discoveryPort, QUdpSocket::ShareAddress));
    peer.writeDatagram(R"({"alias":"Telefono","fingerprint":")" + QByteArray(64, 'C')
                           + R"(","deviceType":"mobile","announce":true})",
                       QHostAddress::LocalHost, discoveryPort);
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingDatagrams(); }, 30s));
    const QJsonObject answer = QJsonDocument::fromJson(peer.receiveDatagram().data()).object();
    EXPECT_EQ(answer.value(u"fingerprint"_s).toString(), certFingerprint());
    // The answer carries the --port value, not the discovery port it was asked on.
    EXPECT_EQ(answer.value(u"port"_s).toInt(), m_port);
}

TEST_F(VellmoraHeadless, StopsCleanlyOnSigtermAndKeepsItsIdentity)
{
    QString fingerprint;
    {
        Program program(m_data.path(), m_port);
        ASSERT_TRUE(program.printed(listening()));
        fingerprint = certFingerprint();
        program.process().terminate();
        ASSERT_TRUE(program.finished());
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 0);
        EXPECT_TRUE(program.printed(u"Arresto richiesto: chiudo il ricevitore"_s));
    }
    // The first process has ended by now, so this start takes the port itself instead of finding a
    // running copy and closing.
    Program again(m_data.path(), m_port);
    ASSERT_TRUE(again.printed(listening()));
    EXPECT_EQ(certFingerprint(), fingerprint);
    // Both runs append to one log, so a count of 1 means the second start loaded the existing
    // certificate.
    EXPECT_EQ(logText().count(u"Creo un nuovo certificato"_s), 1);
}

TEST_F(VellmoraHeadless, TakenPortFailsTheStart)
{
    QTcpServer other; // not a Vellmora+: it never answers the probe
    // The port is held before the program starts, so its own listen must fail.
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, m_port));
    Program program(m_data.path(), m_port);
    ASSERT_TRUE(program.finished());
    // Code 1 tells this failure from the 0 of a second copy that finds Vellmora+ already running.
    EXPECT_EQ(program.process().exitCode(), 1);
    EXPECT_TRUE(program.printed(u"[ERRORE] Avvio del ricevitore non riuscito"_s));
}

} // namespace
