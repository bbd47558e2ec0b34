#include "pc/retention/versionfacts.h"

#include "core/transfer/backupstore.h"
#include "pc/retention/whatsappversions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace Pc::Retention {
namespace {

// A phone and a PC whose clocks differ by time zone or drift stay well within this.
constexpr qint64 CLOCK_SLACK_SECONDS = 36 * 60 * 60;

bool isComplete(const QString& versionDir)
{
    static const QRegularExpression messageDb(u"/msgstore\\.db\\.crypt\\d+$"_s);
    bool database = false;
    QDirIterator it(versionDir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(Core::Transfer::PART_SUFFIX))
            return false;
        database = database || messageDb.match(path).hasMatch();
    }
    return database;
}

// Identical files of the versions of one label folder share one key: the same relative
// path, size and modification time (the receiver links unchanged files into new versions).
QString fileKey(const QString& versionDir, const QFileInfo& file)
{
    return file.filePath().mid(versionDir.size()) + u'|' + QString::number(file.size()) + u'|'
           + QString::number(file.lastModified().toMSecsSinceEpoch());
}

template <typename Visit>
void forEachFile(const QString& versionDir, Visit visit)
{
    QDirIterator it(versionDir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file = it.nextFileInfo();
        visit(fileKey(versionDir, file), file.size());
    }
}

} // namespace

QDateTime VersionFacts::madeAt(const QDateTime& now) const
{
    if (stamp && !(arrived.isValid() && *stamp > now.addSecs(CLOCK_SLACK_SECONDS)))
        return *stamp;
    // To the minute, as stamps are: versions that compare equal are ordered by arrival.
    QDateTime minute = arrived;
    if (minute.isValid())
        minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    return minute;
}

bool VersionFacts::newerThan(const VersionFacts& a, const VersionFacts& b, const QDateTime& now)
{
    const QDateTime ma = a.madeAt(now);
    const QDateTime mb = b.madeAt(now);
    return ma != mb ? ma > mb : a.arrived > b.arrived;
}

QList<VersionFacts> versionsOf(const QString& labelDir)
{
    QList<VersionFacts> versions;
    for (const QString& name : subfolderNames(labelDir)) {
        VersionFacts v;
        v.name = name;
        v.path = QDir(labelDir).filePath(name);
        v.stamp = Core::Transfer::parseStamp(name);
        v.arrived = QFileInfo(v.path).lastModified();
        v.complete = v.stamp && isComplete(v.path);
        versions.append(std::move(v));
    }
    return versions;
}

std::optional<QString> newestCompleteVersion(const QList<VersionFacts>& versions)
{
    const VersionFacts* newest = nullptr;
    for (const VersionFacts& v : versions) {
        if (v.stamp && v.complete && (!newest || v.arrived > newest->arrived))
            newest = &v;
    }
    return newest ? std::optional<QString>(newest->name) : std::nullopt;
}

qint64 bytesBeyond(const QString& labelDir, const QList<VersionFacts>& versions, const QString& kept)
{
    QSet<QString> seen;
    forEachFile(QDir(labelDir).filePath(kept), [&](const QString& key, qint64) { seen.insert(key); });
    qint64 bytes = 0;
    for (const VersionFacts& v : versions) {
        if (v.name == kept)
            continue;
        forEachFile(v.path, [&](const QString& key, qint64 size) {
            if (!seen.contains(key)) {
                seen.insert(key);
                bytes += size;
            }
        });
    }
    return bytes;
}

} // namespace Pc::Retention
