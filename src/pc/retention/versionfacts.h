#pragma once
// What this PC knows of a dated WhatsApp version besides its name. The name's stamp comes
// from the phone's clock, which may be wrong by any amount; when the version began to
// arrive (its folder's time, written by this PC) and whether it arrived whole come from
// this PC. The retention and the versions card use these facts so that no wrong clock
// makes the newest good backup look old. Pure file-system reads, safe on any thread.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Pc::Retention {

struct VersionFacts {
    QString name;
    QString path;
    std::optional<QDateTime> stamp; // from the name; none: not a dated version
    QDateTime arrived;              // the version folder's modification time on this PC
    bool complete = false;          // holds its message database and no file still arriving

    // The stamp, except when it lies further ahead of `now` than any clock difference can
    // explain: then the phone's clock was wrong and the arrival (to the minute) says when
    // it was made.
    QDateTime madeAt(const QDateTime& now) const;
    // Newest first by madeAt, then by arrival.
    static bool newerThan(const VersionFacts& a, const VersionFacts& b, const QDateTime& now);
};

// The direct subfolders of a label folder (links not followed), in name order.
// Throws Core::FileSystemError when the folder cannot be listed.
QList<VersionFacts> versionsOf(const QString& labelDir);

// The dated, complete version that arrived last; none when no dated version is complete.
std::optional<QString> newestCompleteVersion(const QList<VersionFacts>& versions);

// The bytes that the versions other than `kept` take beyond it: what deleting them all
// would free. Files identical in several versions (hard links of unchanged files) count once.
qint64 bytesBeyond(const QString& labelDir, const QList<VersionFacts>& versions, const QString& kept);

} // namespace Pc::Retention
