// The README's quick tour, followed literally: its commands are read from README.md and run
// through the shell in a temporary home on loopback, with only the PC's port, the data folder
// and the printed link's addresses put in, so that the README cannot drift from the programs.
#include "core/transfer/pairlink.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;

namespace {

// Takes the commands out of the README and runs them in order against one fixture. The first is
// kept running as a background process, and the link found in its output goes into the second,
// which pairs with it. The third backs up a picture, and the fourth has to bring it back after the
// test deletes it. The environment built before the test is handed to every child process, so they
// all see the same home, port and data folder.
const QString TOUR_HEADING = u"## Quick tour"_s;

// The indented command lines of the tour's section, in order.
QStringList tourCommands()
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(VELLMORA_SOURCE_DIR "/README.md")));
    const qsizetype start = readme.indexOf(TOUR_HEADING);
    if (start < 0)
        return {};
    // The search begins after the heading itself. The space after the two hashes matters: a "### "
    // line inside the section does not match and so does not end it. When the tour is the last
    // section, -1 makes mid() take the rest of the text.
    const qsizetype end = readme.indexOf(u"\n## "_s, start + TOUR_HEADING.size());
    QStringList commands;
    for (const QString& line : readme.mid(start, end < 0 ? -1 : end - start).split(u'\n')) {
        if (line.startsWith(u"    "_s) && !line.trimmed().isEmpty())
            commands << line.trimmed();
    }
    return commands;
}

class ReadmeTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env = QProcessEnvironment::systemEnvironment();
        // An inherited XDG_ variable would take precedence over HOME and lead the programs to
        // folders outside the temporary home. keys() returns a separate list, so removing entries
        // while looping is fine.
        for (const QString& name : m_env.keys()) {
            if (name.startsWith(u"VELLMORA_"_s) || name.startsWith(u"XDG_"_s))
                m_env.remove(name);
        }
        m_env.insert(u"HOME"_s, home());
        // The build's folder comes first, so the bare program names in the README resolve to the
        // programs under test and not to installed ones.
        m_env.insert(u"PATH"_s, TestSupport::binDir() + u':' + m_env.value(u"PATH"_s));
        // The test overrides of the PC: its own port and data folder.
        m_env.insert(u"VELLMORA_PORT"_s, QString::number(TestSupport::freePort()));
        m_env.insert(u"VELLMORA_DATA_DIR"_s, m_dir.filePath(u"pc-data"_s));
    }
    void TearDown() override
    {
        // This also runs after a failed ASSERT, when the PC may still be up. It gets 20 seconds to
        // end by itself before being killed.
        if (m_pc.state() != QProcess::NotRunning) {
            m_pc.terminate();
            if (!waitUntil([&] { return m_pc.state() == QProcess::NotRunning; }, 20s)) {
                m_pc.kill();
                m_pc.waitForFinished(5000);
            }
        }
    }
    QString home() const { return m_dir.filePath(u"home"_s); }

    void startPc(const QString& command)
    {
        m_pc.setProcessEnvironment(m_env);
        m_pc.setProcessChannelMode(QProcess::MergedChannels);
        // With exec the program replaces bash in the same process, so terminate() and state() in
        // TearDown act on the PC itself and not on a shell around it.
        m_pc.start(u"bash"_s, {u"-c"_s, u"exec "_s + command});
    }
    std::optional<QString> printedLink()
    {
        static const QRegularExpression link(u"vellmoraplus://\\S+"_s);
        if (!waitUntil(
                [&] {
                    // readAll() empties the pipe, so the text is accumulated: the match looks at
                    // everything printed so far, and failure messages can show it.
                    m_pcOutput += QString::fromUtf8(m_pc.readAll());
                    return link.match(m_pcOutput).hasMatch();
                },
                60s))
            return std::nullopt;
        return link.match(m_pcOutput).captured(0);
    }
    struct ShellRun {
        // Stays -1 after a timeout or a crash, so neither can pass for an exit code of 0.
        int status = -1;
        QString output;
    };
    ShellRun shell(const QString& command)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(u"bash"_s, {u"-c"_s, command});
        ShellRun run;
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 120s)) {
            process.kill();
            process.waitForFinished(5000);
        } else if (process.exitStatus() == QProcess::NormalExit) {
            run.status = process.exitCode();
        }
        run.output = QString::fromUtf8(process.readAll());
        return run;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_pc;
    QString m_pcOutput;
};

TEST_F(ReadmeTour, BacksUpPicturesToThePcAndRestoresAFile)
{
    const QStringList commands = tourCommands();
    // The commands are picked by position below, so a command added to or dropped from the tour
    // has to stop the test here, before any index is used.
    ASSERT_EQ(commands.size(), 4) << commands.join(u'\n').toStdString();
    const QString& startPcCommand = commands[0];
    const QString& pairCommand = commands[1];
    const QString& backupCommand = commands[2];
    const QString& restoreCommand = commands[3];
    ASSERT_TRUE(startPcCommand.startsWith(u"vellmora --headless"_s));
    ASSERT_TRUE(pairCommand.contains(u"'LINK'"_s));

    const QByteArray photo = "not really a JPEG, but a picture all the same";
    TestSupport::writeFile(home() + u"/Pictures/holiday.jpg"_s, photo);

    startPc(startPcCommand);
    const std::optional<QString> printed = printedLink();
    ASSERT_TRUE(printed) << m_pcOutput.toStdString();
    auto link = Core::Transfer::PairLink::fromUri(*printed);
    ASSERT_TRUE(link);
    link->ips = {u"127.0.0.1"_s}; // loopback only: the link's own addresses are this machine's interfaces

    QString pair = pairCommand;
    // The quotes are put back around the real link, because it is a URI with characters such as
    // "?" that the shell would otherwise interpret.
    pair.replace(u"'LINK'"_s, u'\'' + link->toUri() + u'\'');
    const ShellRun paired = shell(pair);
    ASSERT_EQ(paired.status, 0) << paired.output.toStdString();

    const ShellRun backedUp = shell(backupCommand);
    ASSERT_EQ(backedUp.status, 0) << backedUp.output.toStdString() << m_pcOutput.toStdString();
    EXPECT_EQ(readFile(home() + u"/Vellmora+/laptop/Pictures/holiday.jpg"_s), photo);

    // Without the removal the comparison below would pass on the untouched original, even if the
    // restore did nothing.
    ASSERT_TRUE(QFile::remove(home() + u"/Pictures/holiday.jpg"_s));
    const ShellRun restored = shell(restoreCommand);
    ASSERT_EQ(restored.status, 0) << restored.output.toStdString();
    EXPECT_EQ(readFile(home() + u"/Pictures/holiday.jpg"_s), photo);
    // With its time: a restored file whose time changed would be sent again.
    EXPECT_EQ(QFileInfo(home() + u"/Pictures/holiday.jpg"_s).lastModified().toSecsSinceEpoch(),
              QFileInfo(home() + u"/Vellmora+/laptop/Pictures/holiday.jpg"_s).lastModified().toSecsSinceEpoch());
}

} // namespace
