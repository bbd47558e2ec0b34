/*
 * Passes a backup's state between the running backup and the screens through two files in one
 * directory. The status goes one way as JSON, the stop request comes back as a marker file.
 * Nothing but the paths and the clock is held in memory, so both sides can use separate objects
 * built on the same directory.
 */
#include "phone/backupstatusfile.h"

#include "core/isodatetime.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone {

BackupStatusFile::BackupStatusFile(QString supportDir, Clock clock)
    : m_statusPath(QDir(supportDir).filePath(QString::fromLatin1(STATUS_FILE))),
      m_stopPath(QDir(supportDir).filePath(QString::fromLatin1(STOP_FILE))),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

void BackupStatusFile::write(bool running, bool automatic, int percent, const std::optional<QString>& text) const
{
    const Json status{
        {"running", running},
        {"automatic", automatic},
        {"text", text ? Json(Core::toStd(*text)) : Json(nullptr)},
        {"percent", std::clamp(percent, 0, 100)},
        {"updated", Core::toStd(Core::IsoDateTime(m_clock()).toString())},
    };
    // Overwritten in place: the screens read it often and tolerate a torn read.
    QFile file(m_statusPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Core::dumpJson(status));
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
    // Written at 12:00:00, a status read at 12:01:59 is 119 seconds old and counts; at 12:02:00 it
    // no longer does. A backup that died without writing running = false thus stops showing as
    // running.
    const qint64 age = updated->dateTime().secsTo(m_clock());
    if (age >= FRESH_SECONDS)
        return std::nullopt;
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
