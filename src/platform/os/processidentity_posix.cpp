#include "platform/os/processidentity.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace Platform {

qint64 currentProcessId()
{
    return static_cast<qint64>(::getpid());
}

std::optional<qint64> processStartMark(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // Linux: the start time in clock ticks, the 22nd field of /proc/<pid>/stat; the name
    // (field 2) may hold blanks and parentheses, so fields are counted after its last ')'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.read(4096);
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            return std::nullopt;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // After the name: field 3 (state) is fields[0], so field 22 is fields[19].
        bool ok = false;
        const qint64 start = fields.size() > 19 ? fields[19].toLongLong(&ok) : 0;
        return ok ? std::optional<qint64>(start) : std::nullopt;
    }
    // Without /proc: alive or not is all that is known.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
        return 0;
    return std::nullopt;
}

} // namespace Platform
