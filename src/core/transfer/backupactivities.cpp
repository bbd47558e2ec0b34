/*
 * Books backup progress per phone fingerprint and passes changes to the port. A session either
 * joins a running, recent activity or replaces it with a fresh one, and both that step and the end
 * of a backup are told at once. Stored files share a single pause timer across all phones: the
 * first one is told and starts it, later ones only leave their fingerprint for the timeout.
 */
#include "core/transfer/backupactivities.h"

#include "core/transfer/inboxports.h"

#include <utility>

namespace Core::Transfer {

BackupActivities::BackupActivities(BackupPort* port, const Clock& clock, std::chrono::milliseconds noticeInterval,
                                   std::chrono::minutes idleLimit)
    : m_port(port), m_clock(clock), m_noticeInterval(noticeInterval), m_idleLimit(idleLimit)
{
    m_noticePause.setSingleShot(true);
    QObject::connect(&m_noticePause, &QTimer::timeout, &m_context, [this] { deliverDueNotices(); });
}

const BackupActivity* BackupActivities::find(const QString& fingerprint) const
{
    const auto it = m_activities.constFind(fingerprint);
    return it == m_activities.constEnd() ? nullptr : it->get();
}

bool BackupActivities::continues(const QString& fingerprint) const
{
    const auto activity = m_activities.value(fingerprint);
    // Whole minutes are compared: with a limit of 30, 1799 seconds give 29 and still join, 1800
    // give 30 and do not.
    return activity && activity->updated.secsTo(m_clock()) / 60 < m_idleLimit.count()
           && activity->state == BackupState::Running;
}

void BackupActivities::book(const QString& alias, const QString& fingerprint, qint64 files, qint64 bytes, qint64 skipped)
{
    const QDateTime now = m_clock();
    auto& activity = m_activities[fingerprint];
    // Drops only the map's reference; whoever got the activity through of() keeps the old object.
    if (activity && activity->updated.secsTo(now) / 60 >= m_idleLimit.count())
        activity.reset();
    // A finished or interrupted activity is replaced too, so its counters never mix with the new
    // session's.
    if (!activity || activity->state != BackupState::Running) {
        activity = std::make_shared<BackupActivity>();
        activity->alias = alias;
        activity->fingerprint = fingerprint;
    }
    activity->skipped += skipped;
    activity->totalFiles += files;
    activity->totalBytes += bytes;
    activity->updated = now;
    notify(*activity);
}

void BackupActivities::end(BackupActivity& activity, BackupState state)
{
    activity.state = state;
    activity.speed = 0;
    activity.updated = m_clock();
    notify(activity);
}

void BackupActivities::notify(const BackupActivity& activity) const
{
    if (m_port)
        m_port->activityChanged(activity);
}

void BackupActivities::noticeFileStored(BackupActivity& activity)
{
    if (m_noticePause.isActive()) {
        m_noticesDue.insert(activity.fingerprint);
        return;
    }
    activity.updated = m_clock();
    notify(activity);
    m_noticePause.start(m_noticeInterval);
}

void BackupActivities::deliverDueNotices()
{
    // The set is emptied first, so a fingerprint added while the port is being told cannot disturb
    // this loop.
    const QSet<QString> due = std::exchange(m_noticesDue, {});
    for (const QString& fingerprint : due) {
        if (const auto activity = m_activities.value(fingerprint)) {
            activity->updated = m_clock();
            notify(*activity);
        }
    }
}

} // namespace Core::Transfer
