#include "tests/support/testsupport.h"

#include "core/appdatadir.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

void useTemporaryDataDir()
{
    static QTemporaryDir dir;
    qputenv("VELLMORA_DATA_DIR", dir.path().toUtf8());
    Core::resetAppDataDirForTests();
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        // Checked after pred(), so even a zero timeout tests the condition once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

static QByteArray logBytes()
{
    // A test that pointed the log into a folder it has removed leaves it unreadable.
    if (Core::Log::filePath().isEmpty() || !QFileInfo::exists(Core::Log::filePath()))
        Core::Log::init();
    Core::Log::flush();
    return readFile(Core::Log::filePath());
}

qint64 logLength()
{
    return logBytes().size();
}

bool logContains(const QString& text, qint64 from)
{
    return QString::fromUtf8(logBytes().mid(from)).contains(text);
}

namespace {

// Ports handed to tests come from below the kernel's ephemeral range (where bind(0) and
// outgoing connections take theirs, so two test processes asking at once could be given the
// same one), and each is claimed with a lock file held until this process exits: parallel
// test processes never share a port, even when the first has not bound it yet.
constexpr int FIRST_TEST_PORT = 20000;
constexpr int TEST_PORT_COUNT = 12000;

bool claimPortLock(int port)
{
    static const QByteArray dir = QDir::tempPath().toUtf8() + "/vellmora-test-ports";
    ::mkdir(dir.constData(), 0777);
    const QByteArray path = dir + '/' + QByteArray::number(port);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: the lock lasts as long as the process
}

template <typename Probe>
quint16 claimPort(Probe&& isFree)
{
    static int next = FIRST_TEST_PORT + int(QRandomGenerator::global()->bounded(TEST_PORT_COUNT));
    for (int tries = 0; tries < TEST_PORT_COUNT; ++tries) {
        const int port = next;
        next = FIRST_TEST_PORT + (next - FIRST_TEST_PORT + 1) % TEST_PORT_COUNT;
        if (claimPortLock(port) && isFree(quint16(port)))
            return quint16(port);
    }
    return 0;
}

} // namespace

quint16 freePort()
{
    return claimPort([](quint16 port) {
        QTcpServer probe;
        return probe.listen(QHostAddress::AnyIPv4, port);
    });
}

quint16 freeUdpPort()
{
    return claimPort([](quint16 port) {
        QUdpSocket probe;
        return probe.bind(QHostAddress::AnyIPv4, port);
    });
}

quint16 programDiscoveryPort()
{
    // Kept for the whole process, so programs started by different tests share one discovery port.
    static const quint16 port = freeUdpPort();
    return port;
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLMORA_DISCOVERY_PORT"), QString::number(programDiscoveryPort()));
    return env;
}

QString binDir()
{
    return QStringLiteral(VELLMORA_BIN_DIR);
}

} // namespace TestSupport
