#include "phone/backupstatusfile.h"

#include "core/isodatetime.h"
#include "platform/os/processidentity.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone {

BackupStatusFile::BackupStatusFile(QString supportDir, Clock clock)
    : m_statusPath(QDir(supportDir).filePath(QString::fromLatin1(STATUS_FILE))),
      m_stopPath(QDir(supportDir).filePath(QString::fromLatin1(STOP_FILE))),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{}

void BackupStatusFile::write(bool running, bool automatic, int percent, const std::optional<QString>& text) const
{
    const Json status{
        {"running", running},
        {"automatic", automatic},
        {"text", text ? Json(Core::toStd(*text)) : Json(nullptr)},
        {"percent", std::clamp(percent, 0, 100)},
        {"updated", Core::toStd(Core::IsoDateTime(m_clock()).toString())},
    };
    Json stamped = status;
    if (running) {
        // Who runs it: another process that finds the file tells a live run from the
        // leftover of a crashed one.
        const qint64 pid = Platform::currentProcessId();
        stamped["pid"] = pid;
        stamped["started"] = Platform::processStartMark(pid).value_or(0);
    }
    // Overwritten in place: the screens read it often and tolerate a torn read.
    QFile file(m_statusPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Core::dumpJson(stamped));
}

std::optional<Json> BackupStatusFile::readRunning() const
{
    QFile file(m_statusPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto status = Core::parseJson(file.readAll());
    if (!status || !status->is_object() || !Core::jsonBool(*status, "running"))
        return std::nullopt;
    const auto updated = Core::IsoDateTime::parse(Core::jsonString(*status, "updated"));
    if (!updated)
        return std::nullopt;
    const qint64 age = updated->dateTime().secsTo(m_clock());
    if (age >= FRESH_SECONDS)
        return std::nullopt;
    // A run that wrote who it is counts only while that very process lives: the id alone
    // may belong to a new process by now.
    if (status->contains("pid")) {
        const qint64 pid = Core::jsonInt(*status, "pid", 0);
        const auto started = Platform::processStartMark(pid);
        if (!started || *started != Core::jsonInt(*status, "started", -1))
            return std::nullopt;
    }
    return status;
}

bool BackupStatusFile::takeStopRequest() const
{
    if (!QFile::exists(m_stopPath))
        return false;
    // Removing the marker uses the request up, so it does not also stop a later run.
    QFile::remove(m_stopPath);
    return true;
}

bool BackupStatusFile::requestStop() const
{
    QFile file(m_stopPath);
    return file.open(QIODevice::WriteOnly);
}

} // namespace Phone
