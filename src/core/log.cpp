#include "core/log.h"

#include "core/appdatadir.h"
#include "core/consoleoutput.h"
#include "core/errors.h"
#include "core/logrotation.h"
#include "core/osinfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>
#include <mutex>

namespace Core {
namespace {

struct LogState {
    std::mutex mutex;
    QString filePath;
    std::unique_ptr<QFile> sink;
    qint64 sizeAtOpen = 0; // before this process wrote to it: what the rotation measures
    qint64 size = 0;       // as far as this process knows, with its own lines
    bool rotating = false; // this process goes on running: it rotates a log that grows too large
    QString prefix;
    bool mirrored = true;
};

LogState& state()
{
    // Built on first use, with thread-safe initialisation, so logging works before init().
    static LogState s;
    return s;
}

QString timestampNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const qint64 micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The part below a millisecond, padded to three digits: 1234567 microseconds give ".234" and
    // then "567", a remainder of 5 gives "005", and a remainder of 0 adds nothing.
    const int extraMicros = static_cast<int>(micros % 1000);
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

void rotateLocked(LogState& s);

void write(const QString& level, const QString& message)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    const QByteArray line = Log::formatLine(level, s.prefix + message).toUtf8() + '\n';
    if (s.mirrored)
        writeToConsole(line);
    // Each line reaches the file as it is written: a crash, a kill or a power cut must
    // not take the log with it (the problem report sends its tail).
    // A flood of lines must not fill the disk: a line that would take the log past the
    // limit goes to a new file, not only at the next start.
    if (s.sink && s.rotating && s.size + line.size() > Log::ROTATE_WHILE_RUNNING_ABOVE_BYTES)
        rotateLocked(s);
    if (s.sink) {
        s.sink->write(line);
        s.sink->flush();
        s.size += line.size();
    }
}

// One old generation; any failure leaves the current file in use.
void renameToOld(const QString& path)
{
    const QString old = QFileInfo(path).absolutePath() + QStringLiteral("/vellmora-vecchio.log");
    // QFile::rename does not overwrite, so an earlier old log has to go first.
    QFile::remove(old);
    QFile::rename(path, old);
}

// Called with the state's mutex held.
void openSink(LogState& s, const QString& path)
{
    s.sink.reset();
    s.sizeAtOpen = QFileInfo(path).size();
    s.size = s.sizeAtOpen;
    auto sink = std::make_unique<QFile>(path);
    if (sink->open(QIODevice::WriteOnly | QIODevice::Append))
        s.sink = std::move(sink);
    s.filePath = path;
}

bool oversized(qint64 size)
{
    return size > Log::ROTATE_ABOVE_BYTES;
}

// Called with the state's mutex held; the new file begins with a line that says why.
void rotateLocked(LogState& s)
{
    const QString path = s.filePath;
    // Closed first: an open file cannot be renamed everywhere.
    s.sink.reset();
    renameToOld(path);
    openSink(s, path);
    if (s.sink) {
        const QByteArray line = Log::formatLine(QStringLiteral("INFO"),
                                                s.prefix
                                                    + QStringLiteral(
                                                        "--- Log continuato: il precedente è vellmora-vecchio.log ---"))
                                    .toUtf8()
                                + '\n';
        s.sink->write(line);
        s.sink->flush();
        s.size += line.size();
    }
}

void writeStartLine()
{
    Log::i(QStringLiteral("--- Avvio Vellmora su %1 %2 ---").arg(osName(), osVersion()));
}

void openLog(bool rotate)
{
    const QString dir = appDataDir() + QStringLiteral("/logs");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/vellmora.log");
    // At start, then whenever the log grows past the limit while running.
    if (rotate && oversized(QFileInfo(path).size()))
        renameToOld(path);
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        openSink(s, path);
        s.rotating = rotate;
    }
    writeStartLine();
}

} // namespace

QString Log::formatLine(const QString& level, const QString& message)
{
    return timestampNow() + QStringLiteral(" [") + level + QStringLiteral("] ") + message;
}

void Log::init()
{
    openLog(true);
}

void initLogWithoutRotation()
{
    openLog(false);
}

void rotateLogIfOversized()
{
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.filePath.isEmpty())
            return;
        s.rotating = true;
        if (!oversized(s.sizeAtOpen))
            return;
        const QString path = s.filePath;
        // Closed first: an open file cannot be renamed everywhere.
        s.sink.reset();
        renameToOld(path);
        openSink(s, path);
    }
    writeStartLine();
}

void Log::i(const QString& message)
{
    write(QStringLiteral("INFO"), message);
}

void Log::e(const QString& message)
{
    write(QStringLiteral("ERRORE"), message);
}

void Log::e(const QString& message, const QString& error, const QString& stackTrace)
{
    // The stack trace follows on lines of its own, without time or level.
    QString text = message + QStringLiteral(": ") + error;
    if (!stackTrace.isEmpty())
        text += QLatin1Char('\n') + stackTrace;
    write(QStringLiteral("ERRORE"), text);
}

void Log::e(const QString& message, const std::exception& error)
{
    // The program's own errors carry their text as a QString; other exceptions offer only what(),
    // read here as UTF-8.
    if (const auto* own = dynamic_cast<const VellmoraError*>(&error))
        e(message, own->message());
    else
        e(message, QString::fromUtf8(error.what()));
}

void Log::flush()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink)
        s.sink->flush();
}

QString Log::filePath()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.filePath;
}

void Log::setLinePrefix(const QString& prefix)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.prefix = prefix;
}

void Log::setMirrored(bool mirrored)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.mirrored = mirrored;
}

bool Log::mirroredToConsole()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.mirrored;
}

void Log::mirrorUnlessTerminal(bool verbose)
{
    setMirrored(verbose || !consoleIsTerminal());
}

} // namespace Core
