#pragma once
// Each phone's live backup activity as the backup inbox books it, and the notices that
// tell it to the backup port: a stored file's notice at most once per interval, so that
// thousands of small files do not redraw the window thousands of times. Owned by the
// upload sessions, on their event loop.
#include "core/transfer/backupactivity.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace Core::Transfer {

class BackupPort;

class BackupActivities {
public:
    using Clock = std::function<QDateTime()>;

    // `clock` is read at each change; it must outlive this object. Without a port nothing
    // is told (a device that keeps no backups has no activity either).
    BackupActivities(BackupPort* port, const Clock& clock, std::chrono::milliseconds noticeInterval,
                     std::chrono::minutes idleLimit);

    std::shared_ptr<BackupActivity> of(const QString& fingerprint) const { return m_activities.value(fingerprint); }
    const BackupActivity* find(const QString& fingerprint) const;
    QStringList fingerprints() const { return m_activities.keys(); }

    // True when a backup session of the phone now joins its running activity.
    bool continues(const QString& fingerprint) const;
    // A new backup session of the phone: it joins the running activity or starts one.
    void book(const QString& alias, const QString& fingerprint, qint64 files, qint64 bytes, qint64 skipped);
    // The activity ends in `state`: told at once.
    void end(BackupActivity& activity, BackupState state);
    void notify(const BackupActivity& activity) const;
    // A stored file's notice: the last one of a burst follows when the interval ends.
    void noticeFileStored(BackupActivity& activity);

private:
    void deliverDueNotices();

    QObject m_context; // first: destroyed last, after the timer's connection
    BackupPort* m_port;
    const Clock& m_clock;
    std::chrono::milliseconds m_noticeInterval;
    std::chrono::minutes m_idleLimit;
    QHash<QString, std::shared_ptr<BackupActivity>> m_activities;
    QTimer m_noticePause;       // runs for the notice interval after each stored file's notice
    QSet<QString> m_noticesDue; // fingerprints whose stored files were not told yet
};

} // namespace Core::Transfer
