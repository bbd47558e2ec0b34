// The desktop program started while the PC services run headless (the user unit
// vellmora.service): the probe answer says what runs and for whom, and the desktop program
// takes over from a headless instance of the same user instead of exiting silently.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// Gives each test a data folder and a port of its own, shared by the instances it starts. That is
// what makes them meet one another while keeping them apart from a Vellmora+ in use on the
// machine.
class Takeover : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written before the first start, because the tests look for Italian texts in the log and
        // the output.
        TestSupport::writeFile(QDir(m_data.path()).filePath(u"language.txt"_s), "it");
        m_port = TestSupport::freePort();
    }
    void startProgram(QProcess& p, const QStringList& args)
    {
        // HOME and the configuration folder lie in the temporary folder too, so that nothing is
        // written to the real user's. VELLMORA_PORT is removed to leave --port as the one source
        // of the port.
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.insert(u"VELLMORA_DATA_DIR"_s, m_data.path());
        env.insert(u"HOME"_s, m_data.path());
        env.insert(u"XDG_CONFIG_HOME"_s, m_data.filePath(u"config"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"VELLMORA_PORT"_s);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(TestSupport::binDir() + u"/vellmora"_s, args + QStringList{u"--port"_s, QString::number(m_port)});
    }
    QString logText() const
    {
        return QString::fromUtf8(TestSupport::readFile(QDir(m_data.path()).filePath(u"logs/vellmora.log"_s)));
    }
    // Looks at the whole log, which the instances of a test share, so a line written by an earlier
    // instance satisfies it at once. To wait for a later instance, count the lines as the tests
    // below do.
    bool logged(const QString& text, std::chrono::milliseconds timeout = 30s) const
    {
        return waitUntil([&] { return logText().contains(text); }, timeout);
    }
    // The probe's answer as the running instance gives it.
    QJsonObject probeAnswer()
    {
        // curl's own limit of 20 seconds ends it before the 30 second wait does. An answer that is
        // no JSON yields an empty object, whose values are undefined and so equal neither true nor
        // false in the checks.
        QProcess curl;
        curl.start(u"curl"_s, {u"-sk"_s, u"--max-time"_s, u"20"_s, u"-X"_s, u"POST"_s,
                               u"https://127.0.0.1:%1/api/vellmora/v1/show"_s.arg(m_port)});
        EXPECT_TRUE(waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 30s));
        return QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
    }
    // Last resort at the end of a test: does nothing for a process that has already ended.
    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // The line each instance logs once it listens; its number of occurrences tells how many have
    // come up so far in a test.
    QString listening() const { return u"Ricevitore in ascolto sulla porta %1"_s.arg(m_port); }

    QTemporaryDir m_data;
    quint16 m_port = 0;
};

TEST_F(Takeover, TheDesktopProgramReplacesAHeadlessInstanceOfTheSameUser)
{
    QProcess headless;
    startProgram(headless, {u"--headless"_s});
    ASSERT_TRUE(logged(listening()));
    // Taken while the process runs, as QProcess reports 0 once it has ended; the log line checked
    // later names this id.
    const qint64 headlessPid = headless.processId();
    const QJsonObject answer = probeAnswer();
    EXPECT_EQ(answer.value(u"window"_s), QJsonValue(false));
    EXPECT_EQ(answer.value(u"pid"_s).toInteger(), headlessPid);
    EXPECT_FALSE(answer.value(u"owner"_s).toString().isEmpty());

    QProcess desktop;
    startProgram(desktop, {});
    ASSERT_TRUE(waitUntil([&] { return headless.state() == QProcess::NotRunning; }, 30s))
        << "the headless instance is asked to stop";
    // A normal exit with code 0 tells a headless instance that stopped by itself from one that was
    // killed by a signal.
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 0) << "it stops as on the system's stop request";
    EXPECT_TRUE(logged(
        u"Vellmora+ era in funzione senza finestra (processo %1): l'ho fermato e apro la finestra"_s.arg(headlessPid)))
        << logText().toStdString();
    // The first occurrence is the headless instance's, the second the desktop program's. Probing
    // before the second could ask while nobody listens on the port.
    ASSERT_TRUE(waitUntil([&] { return logText().count(listening()) == 2; }, 30s)) << logText().toStdString();
    EXPECT_EQ(desktop.state(), QProcess::Running) << "the desktop program runs on";
    const QJsonObject now = probeAnswer();
    EXPECT_EQ(now.value(u"window"_s), QJsonValue(true));
    EXPECT_EQ(now.value(u"pid"_s).toInteger(), desktop.processId());
    // The same owner in both answers shows that the takeover stayed within one user.
    EXPECT_EQ(now.value(u"owner"_s), answer.value(u"owner"_s));

    desktop.terminate();
    EXPECT_TRUE(desktop.waitForFinished(20000));
    EXPECT_EQ(desktop.exitCode(), 0);
    stop(desktop);
    stop(headless);
}

// A second desktop start with a desktop instance running still brings that window up and
// ends with 0, as before.
TEST_F(Takeover, ASecondDesktopStartShowsTheFirstAndEndsWithZero)
{
    QProcess first;
    startProgram(first, {u"--hidden"_s});
    ASSERT_TRUE(logged(listening()));
    QProcess second;
    startProgram(second, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(logText().contains(u"Vellmora+ era già aperto: mostro la finestra esistente"_s));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(20000));
    stop(first);
}

// The menu entry's "Quit" action: "vellmora --quit" ends the desktop program as its exit
// entry does; with none running it says so; it leaves a headless instance to its service.
TEST_F(Takeover, TheQuitActionEndsTheDesktopProgram)
{
    // The data folder is still fresh here, so there is no instance to end; that counts as success,
    // not as an error.
    QProcess nothing;
    startProgram(nothing, {u"--quit"_s});
    ASSERT_TRUE(nothing.waitForFinished(30000));
    EXPECT_EQ(nothing.exitCode(), 0);
    EXPECT_TRUE(nothing.readAll().contains("Vellmora+ non è aperto."));

    QProcess desktop;
    startProgram(desktop, {u"--hidden"_s});
    ASSERT_TRUE(logged(listening()));
    // The process file is awaited apart from the log line, so that the quit action starts with
    // both in place; its removal is checked after the exit.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(m_data.filePath(u"vellmora.pid"_s)); }, 30s));
    QProcess quit;
    startProgram(quit, {u"--quit"_s});
    ASSERT_TRUE(waitUntil([&] { return quit.state() == QProcess::NotRunning; }, 40s));
    EXPECT_EQ(quit.exitCode(), 0) << quit.readAll().toStdString();
    ASSERT_TRUE(waitUntil([&] { return desktop.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(desktop.exitCode(), 0);
    EXPECT_TRUE(logText().contains(u"Uscita da Vellmora+ dal menu"_s));
    EXPECT_FALSE(QFile::exists(m_data.filePath(u"vellmora.pid"_s)));

    QProcess headless;
    startProgram(headless, {u"--headless"_s});
    // The count reaches 2 with the desktop program's line from above and this headless one's.
    ASSERT_TRUE(waitUntil([&] { return logText().count(listening()) == 2; }, 30s));
    QProcess again;
    startProgram(again, {u"--quit"_s});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(headless.state(), QProcess::Running);
    // The quit action left it running, so it has to be ended here.
    stop(headless);
}

} // namespace
