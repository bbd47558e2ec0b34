/*
 * Checks what the program prints when it runs without a window. One test calls the progress line
 * function directly on a hand-filled activity. The others start the real executable in a temporary
 * data folder, poll its standard output or its state up to a time limit, and compare the text with
 * the port they gave it. The child process is ended by the destructor of its wrapper, also when an
 * assertion leaves the test early.
 */
#include "pc/headlessconsole.h"

#include "core/translations.h"
#include "tests/pc/qrdecode.h"
#include "tests/support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;

namespace {

// `vellmora` in a fresh data folder (Italian texts), with the port given on the command line.
class HeadlessProcess {
public:
    // The language and settings files are written before start(), so the program finds them from
    // its first moment.
    explicit HeadlessProcess(int port)
    {
        TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "it");
        TestSupport::writeFile(m_data.filePath(u"settings.json"_s),
                               "{\"backupFolder\":\"" + m_data.filePath(u"backup"_s).toUtf8()
                                   + "\",\"receiveFolder\":\"" + m_data.filePath(u"ricevuti"_s).toUtf8() + "\"}");
        // Data folder and home both point into the temporary folder, which keeps the user's own
        // files out of the test. VELLMORA_PORT is removed so that a value inherited from the test
        // run cannot compete with --port.
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.insert(u"VELLMORA_DATA_DIR"_s, m_data.path());
        env.insert(u"HOME"_s, m_data.path());
        env.remove(u"VELLMORA_PORT"_s);
        m_process.setProcessEnvironment(env);
        m_process.start(TestSupport::binDir() + u"/vellmora"_s, {u"--headless"_s, u"--port"_s, QString::number(port)});
    }
    // Asks for an orderly end first and kills the process only if it is still running when the
    // wait gives up.
    ~HeadlessProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!TestSupport::waitUntil([this] { return m_process.state() == QProcess::NotRunning; }))
                m_process.kill();
        }
    }

    // Each read returns just the bytes that arrived since the last one, so they are added to
    // m_out. Callers that poll can then match text that came in several pieces.
    QString output()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }
    QProcess& process() { return m_process; }

private:
    // Declared before m_process and so destroyed after it: the folder is still there while the
    // process is being ended.
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_out;
};

} // namespace

TEST(HeadlessConsole, ProgressLinesGiveCountsSizesSpeedAndTimeLeft)
{
    // 1 MiB of 4 MiB gives the 25%. The time left is checked only up to the word "mancano", so its
    // exact wording may change without breaking this test.
    BackupActivity a;
    a.alias = u"Pixel 7"_s;
    a.totalFiles = 10;
    a.filesSaved = 4;
    a.totalBytes = 4 * 1024 * 1024;
    a.bytesReceived = 1024 * 1024;
    a.bytesSaved = 1024 * 1024;
    a.skipped = 2;
    a.speed = 1024 * 1024;
    a.currentFile = u"IMG_1.jpg"_s;
    const QString running = Pc::backupProgressLine(a);
    EXPECT_TRUE(running.startsWith(u"Backup da Pixel 7: 4/10 file, 1,0 MB di 4,0 MB (25%), 1,0 MB/s, mancano "_s))
        << running.toStdString();
    EXPECT_TRUE(running.endsWith(u" · IMG_1.jpg"_s));

    // The counters stay the same, and the state alone decides between the two closing sentences.
    a.state = BackupState::Done;
    a.speed = 0;
    EXPECT_EQ(Pc::backupProgressLine(a), u"Backup da Pixel 7 completato: 4 file salvati (1,0 MB), 2 già presenti"_s);
    a.state = BackupState::Interrupted;
    EXPECT_EQ(Pc::backupProgressLine(a), u"Backup da Pixel 7 interrotto: 4 file salvati (1,0 MB), 2 già presenti"_s);
}

TEST(HeadlessConsole, TheProgramShowsAPairingLinkForItsPortAndAReadableQrCode)
{
    const int port = TestSupport::freePort();
    HeadlessProcess vellmora(port);
    // The line break is part of the pattern, so a link that has arrived only in part does not
    // match yet.
    static const QRegularExpression linkLine(u"Link di abbinamento: (\\S+)\\n"_s);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return linkLine.match(vellmora.output()).hasMatch(); }, std::chrono::seconds(30)))
        << vellmora.output().toStdString();
    const QString out = vellmora.output();
    const QString link = linkLine.match(out).captured(1);
    EXPECT_TRUE(link.startsWith(u"vellmoraplus://pair?n="_s));
    EXPECT_TRUE(link.contains(u"&p="_s + QString::number(port) + u"&c="_s)) << link.toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return vellmora.output().contains(u"Per rivederli in seguito: vellmora-tool pair-link\n"_s);
    })) << "a link that reached only the journal can be shown again";

    // Decoding is skipped where no decoder is installed. The drawing is picked out of the output
    // by its full block characters, and what it encodes must equal the printed link exactly.
    if (QrDecode::decoderAvailable()) {
        QStringList block;
        for (const QString& line : out.split(u'\n')) {
            if (!line.isEmpty() && line.contains(u'█'))
                block << line;
        }
        EXPECT_EQ(QrDecode::decodeDrawing(block.join(u'\n')), link);
    }
}

TEST(HeadlessConsole, ATakenPortEndsTheProgramWithThePortMessage)
{
    // Port 0 lets the system choose a free port. The holder keeps listening until the end of the
    // test, so the program cannot get it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    HeadlessProcess vellmora(holder.serverPort());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return vellmora.process().state() == QProcess::NotRunning; },
                                       std::chrono::seconds(30)));
    // The program has to end by itself with code 1 and name the port it was given.
    EXPECT_EQ(vellmora.process().exitCode(), 1);
    const QString expected = u"Non riesco ad aprire la porta "_s + QString::number(holder.serverPort())
                             + u". Forse Vellmora+"_s;
    EXPECT_TRUE(vellmora.output().contains(expected)) << vellmora.output().toStdString();
}
