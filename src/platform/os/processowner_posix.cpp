/*
 * Learns about other processes from their text files under /proc. A stop signal goes out only
 * after the id, the real user and the command name have all matched, and a file that cannot be
 * opened counts as no match.
 */
#include "platform/os/processowner.h"

#include <QFile>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

// The real user id of a process, from its status file; -1 when unknown.
long long processUid(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            // simplified() turns the tabs into single blanks, so "Uid:\t1000\t1001" gives "1000",
            // the real id. With no number there, value(0) is empty and ok stays false.
            const long long uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

bool isOwnProgram(qint64 pid, const QString& program)
{
    // kill() reads 0 and negative ids as groups of processes, so they must not get through. An
    // unknown owner, -1, never equals getuid(), which is unsigned.
    if (pid <= 1 || pid == qint64(::getpid()) || processUid(pid) != static_cast<long long>(::getuid()))
        return false;
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    // comm holds the kernel's short name, at most 15 bytes, and ends in a newline that trimmed()
    // drops.
    return comm.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(comm.readAll()).trimmed() == program;
}

} // namespace

QString currentUserName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

bool askOwnProcessToStop(qint64 pid, const QString& program)
{
    return isOwnProgram(pid, program) && ::kill(pid_t(pid), SIGTERM) == 0;
}

bool processRuns(qint64 pid)
{
    // A process that has ended but is not yet collected by its parent does not run.
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return !line.mid(6).trimmed().startsWith('Z');
    return false;
}

} // namespace Platform
