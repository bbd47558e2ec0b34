#include "core/log.h"

#include "core/appdatadir.h"
#include "core/errors.h"
#include "core/osinfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace Core {
namespace {

struct LogState {
    std::mutex mutex;
    QString filePath;
    std::unique_ptr<QFile> sink;
    QString prefix;
};

LogState& state()
{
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
    const int extraMicros = static_cast<int>(micros % 1000);
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

void write(const QString& level, const QString& message)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    const QByteArray line = Log::formatLine(level, s.prefix + message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    if (s.sink)
        s.sink->write(line);
}

} // namespace

QString Log::formatLine(const QString& level, const QString& message)
{
    return timestampNow() + QStringLiteral(" [") + level + QStringLiteral("] ") + message;
}

void Log::init()
{
    const QString logsDir = appDataDir() + QStringLiteral("/logs");
    QDir().mkpath(logsDir);
    const QString path = logsDir + QStringLiteral("/vellmora.log");
    // Rotation happens only here, once per start; any failure leaves the current file in use.
    const QFileInfo info(path);
    if (info.exists() && info.size() > ROTATE_ABOVE_BYTES) {
        const QString old = logsDir + QStringLiteral("/vellmora-vecchio.log");
        QFile::remove(old);
        QFile::rename(path, old);
    }
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        auto sink = std::make_unique<QFile>(path);
        if (sink->open(QIODevice::WriteOnly | QIODevice::Append))
            s.sink = std::move(sink);
        s.filePath = path;
    }
    i(QStringLiteral("--- Avvio Vellmora su %1 %2 ---").arg(osName(), osVersion()));
}

void Log::i(const QString& message) { write(QStringLiteral("INFO"), message); }

void Log::e(const QString& message) { write(QStringLiteral("ERRORE"), message); }

void Log::e(const QString& message, const QString& error, const QString& stackTrace)
{
    QString text = message + QStringLiteral(": ") + error;
    if (!stackTrace.isEmpty())
        text += QLatin1Char('\n') + stackTrace;
    write(QStringLiteral("ERRORE"), text);
}

void Log::e(const QString& message, const std::exception& error)
{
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

} // namespace Core
