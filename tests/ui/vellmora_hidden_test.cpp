// The real desktop program under a virtual X display: "--hidden" shows no window, a second
// start brings the first one's window up and exits 0.
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The names of the X windows that are mapped (shown) on the display.
QString mappedWindows(const QString& display)
{
    // Works in two passes because the tree listing names windows whether or not they are shown:
    // the first xwininfo call yields candidate ids, and a further call per id asks for that
    // window's map state. The result has one line per shown window, so an empty string means that
    // none is shown.
    QProcess tree;
    tree.start(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s});
    tree.waitForFinished(10000);
    QString shown;
    const QStringList lines = QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        // A window's line in the tree starts with its id, as in "0x1a00007 "Vellmora+": ...", so
        // the text up to the first blank is the id. Heading lines do not start with 0x and are
        // passed over.
        const QString id = line.trimmed().section(u' ', 0, 0);
        if (!id.startsWith(u"0x"_s) || !line.contains(u"Vellmora+"_s))
            continue;
        QProcess info;
        info.start(u"xwininfo"_s, {u"-display"_s, display, u"-id"_s, id});
        info.waitForFinished(10000);
        // IsViewable means that the window and its ancestors are mapped; a window that exists but
        // was never shown reports another state and is left out.
        if (QString::fromUtf8(info.readAllStandardOutput()).contains(u"Map State: IsViewable"_s))
            shown += line.trimmed() + u'\n';
    }
    return shown;
}

// Owns one Xvfb process. `display` is usable once start() has returned true. The tests declare
// this object before their QProcess objects, so that on leaving a test the programs are destroyed
// first and the display they draw on goes last.
class VirtualDisplay {
public:
    bool start()
    {
        // Both tools are looked up before anything is launched, since mappedWindows() needs
        // xwininfo as well; the callers turn a false result into a skipped test.
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(u"xwininfo"_s).isEmpty())
            return false;
        // The process id spreads the first number tried over 90 to 139, so that test processes
        // running side by side seldom begin at the same one: process 1234 gives 1234 % 50 = 34 and
        // starts at 124. The search then goes up to 199.
        for (int n = 90 + int(QCoreApplication::applicationPid() % 50); n < 200; ++n) {
            if (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
                continue;
            display = u":%1"_s.arg(n);
            m_server.start(xvfb, {display, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s});
            // A started process is not yet a server that takes connections; the socket file is the
            // sign that clients can connect.
            if (TestSupport::waitUntil([n] { return QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)); },
                                       std::chrono::seconds(10)))
                return true;
            // The server must have ended before the next round, because QProcess does not start a
            // second program while one is running.
            m_server.kill();
            m_server.waitForFinished();
        }
        return false;
    }
    ~VirtualDisplay()
    {
        // SIGTERM lets Xvfb remove its socket and lock file, which start() would otherwise take
        // for a display in use.
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString display;

private:
    QProcess m_server;
};

} // namespace

TEST(VellmoraDesktop, HiddenStartShowsNoWindowAndASecondStartExitsZero)
{
    VirtualDisplay x;
    if (!x.start())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed (Debian packages xvfb, x11-utils)";
    QTemporaryDir data;
    // Both starts below get this port and the same data folder, so that the second one meets the
    // first.
    const int port = TestSupport::freePort();
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.insert(u"DISPLAY"_s, x.display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"VELLMORA_DATA_DIR"_s, data.path());
    env.insert(u"XDG_CONFIG_HOME"_s, data.filePath(u"config"_s));
    const QString program = TestSupport::binDir() + u"/vellmora"_s;

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {u"--hidden"_s, u"--port"_s, QString::number(port)});
    QByteArray output;
    const bool ready = TestSupport::waitUntil(
        [&] {
            // readAll() hands over just the bytes that came since the last call, so they are
            // gathered; the awaited text may arrive in two pieces.
            output += first.readAll();
            return output.contains("PC pronto");
        },
        std::chrono::seconds(30));
    // Without this wait, an empty window list could merely mean that the program had not got far
    // enough to show one.
    ASSERT_TRUE(ready) << output.toStdString();
    EXPECT_EQ(mappedWindows(x.display), QString()) << "no window with --hidden";

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {u"--port"_s, QString::number(port)});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(data.filePath(u"logs/vellmora.log"_s)))
                    .contains(u"Vellmora+ era già aperto: mostro la finestra esistente"_s));
    // The window belongs to another process and may be mapped after the second start has ended,
    // hence the polling.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !mappedWindows(x.display).isEmpty(); }, std::chrono::seconds(10)))
        << "the first instance shows its window";

    first.terminate(); // SIGTERM: the program leaves as through the menu's exit entry
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(data.filePath(u"logs/vellmora.log"_s)))
                    .contains(u"Uscita da Vellmora+ dal menu"_s));
}

// At log-on the panel often starts after the program: started with "--hidden" and no
// notification area, the program shows its icon once a notification-area host appears.
TEST(VellmoraDesktop, TheIconAppearsWhenTheNotificationAreaStartsLate)
{
    const QString host = TestSupport::binDir() + u"/fake-tray-host"_s;
    if (!QFile::exists(host))
        GTEST_SKIP() << "the stand-in notification-area host was not built (X11 headers, Debian package libx11-dev)";
    VirtualDisplay x;
    if (!x.start())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed (Debian packages xvfb, x11-utils)";
    QTemporaryDir data;
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.insert(u"DISPLAY"_s, x.display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"VELLMORA_DATA_DIR"_s, data.path());
    env.insert(u"XDG_CONFIG_HOME"_s, data.filePath(u"config"_s));
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s); // the X11 notification area, not a session bus's
    const auto log = [&data] { return QString::fromUtf8(TestSupport::readFile(data.filePath(u"logs/vellmora.log"_s))); };

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(TestSupport::binDir() + u"/vellmora"_s,
                  {u"--hidden"_s, u"--port"_s, QString::number(TestSupport::freePort())});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log().contains(u"PC pronto"_s); }, std::chrono::seconds(30)));
    // No host runs yet, so the line must still be missing; otherwise the wait further down would
    // prove nothing.
    EXPECT_FALSE(log().contains(u"Area di notifica comparsa"_s));

    QProcess tray;
    // The host needs the same DISPLAY as the program to serve as its notification area.
    tray.setProcessEnvironment(env);
    tray.start(host, {});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return log().contains(u"Area di notifica comparsa: mostro l'icona"_s); },
                                       std::chrono::seconds(30)));
    EXPECT_FALSE(log().contains(u"Icona nell'area di notifica non disponibile"_s));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
    tray.terminate();
    tray.waitForFinished(5000);
}
