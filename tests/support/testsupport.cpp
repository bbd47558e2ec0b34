/*
 * Gives the tests an isolated data folder, a wait that keeps Qt's event loop running, and access
 * to files, the log, ports and the built programs. The log helpers go through logBytes(), which
 * opens the log if needed and flushes it before reading.
 */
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
#include <QUdpSocket>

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

qint64 logLength() { return logBytes().size(); }

// The offset counts bytes, as logLength() does, so the cut comes before decoding: "è" is one
// character but two bytes in UTF-8.
bool logContains(const QString& text, qint64 from) { return QString::fromUtf8(logBytes().mid(from)).contains(text); }

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    // The probe closes on return, which frees the port for the caller.
    return probe.serverPort();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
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

QString binDir() { return QStringLiteral(VELLMORA_BIN_DIR); }

} // namespace TestSupport
