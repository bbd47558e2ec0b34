/*
 * Keeps, in memory, which phones were heard from lately, how the latest backup stands and which
 * backup requests wait for their phone. Messages from phones arrive through noteHeard() and
 * record(); the refresh timer does the opposite work, dropping phones that fell silent. A second
 * timer looks for overdue backups using the paired phones' settings. Listeners learn of changes
 * through changed(), but record() leaves it to its caller to act on the Step it returns.
 */
#include "pc/phoneactivity.h"

#include "core/log.h"
#include "pc/pairedphones.h"
#include "pc/settings/pcsettings.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;

namespace Pc {

PhoneActivity::PhoneActivity(const PairedPhones& phones, Clock clock, QObject* parent)
    : QObject(parent), m_phones(phones), m_clock(std::move(clock))
{
    m_refreshTimer.setInterval(REFRESH_INTERVAL);
    // Silence raises no event of its own, so this tick is what notices that a phone's last message
    // has grown too old.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_activity)
            emit changed(HomeChange::Clock);
        forgetStalePhones();
    });
    // Refreshing starts at once, while the overdue checks wait for startOverdueChecks().
    m_refreshTimer.start();
    m_overdueTimer.setInterval(OVERDUE_CHECK_INTERVAL);
    connect(&m_overdueTimer, &QTimer::timeout, this, &PhoneActivity::checkOverdue);
}

QDateTime PhoneActivity::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void PhoneActivity::startOverdueChecks()
{
    m_overdueTimer.start();
}

void PhoneActivity::stopTimers()
{
    m_refreshTimer.stop();
    m_overdueTimer.stop();
}

const PhoneActivity::DeviceInfo* PhoneActivity::onlinePhone(const QString& fingerprint) const
{
    for (const DeviceInfo& phone : m_onlinePhones) {
        if (phone.fingerprint == fingerprint)
            return &phone;
    }
    return nullptr;
}

bool PhoneActivity::phoneReachable(const QString& fingerprint) const
{
    const auto heard = m_lastHeard.constFind(fingerprint);
    // A phone never heard from is not reachable, and neither is one whose silence has lasted
    // exactly the limit.
    return heard != m_lastHeard.constEnd()
           && heard->secsTo(now()) < std::chrono::duration_cast<std::chrono::seconds>(ONLINE_FRESH).count();
}

void PhoneActivity::noteHeard(const QString& fingerprint)
{
    m_lastHeard.insert(fingerprint, now());
    // The time is renewed at each message, but the signal goes out only when the phone was not
    // shown as reachable, so a run of progress messages does not redraw the list each time.
    if (!m_shownReachable.contains(fingerprint)) {
        m_shownReachable.insert(fingerprint);
        emit changed(HomeChange::OnlinePhones);
    }
}

void PhoneActivity::forgetStalePhones()
{
    const qsizetype before = m_shownReachable.size();
    m_shownReachable.removeIf([this](const QString& fingerprint) { return !phoneReachable(fingerprint); });
    if (m_shownReachable.size() != before)
        emit changed(HomeChange::OnlinePhones);
}

void PhoneActivity::rememberOnline(const DeviceInfo& phone)
{
    const auto known = std::find_if(m_onlinePhones.begin(), m_onlinePhones.end(),
                                    [&](const DeviceInfo& p) { return p.fingerprint == phone.fingerprint; });
    // A known phone is replaced in place: its newest descriptor wins and the list's order holds.
    if (known == m_onlinePhones.end())
        m_onlinePhones.append(phone);
    else
        *known = phone;
}

void PhoneActivity::forgetUnpaired(const std::function<bool(const DeviceInfo&)>& stillPaired)
{
    m_onlinePhones.removeIf([&](const DeviceInfo& p) { return !stillPaired(p); });
    // The predicate gets a descriptor with nothing but the fingerprint, so it must be able to
    // decide from that. Once its time is gone, the phone counts as unreachable and the next
    // refresh drops it from the shown set.
    m_lastHeard.removeIf([&](const auto& heard) {
        DeviceInfo phone;
        phone.fingerprint = heard.key();
        return !stillPaired(phone);
    });
}

bool PhoneActivity::backupRunningAt(const QDateTime& now) const
{
    // The state alone is not enough: a phone that vanished midway leaves it at Running, so the
    // last update must also be recent.
    return m_activity && m_activity->state == BackupState::Running
           && m_activity->updated.secsTo(now) < RUNNING_FRESH_SECONDS;
}

PhoneActivity::Step PhoneActivity::record(const BackupActivity& activity)
{
    Step step;
    // Both flags compare with the previous state, so they must be worked out before m_shownState
    // is overwritten. Running to Done sets both, Running to Interrupted sets stopped alone, and a
    // repeated Done sets neither.
    step.endedDone = activity.state == BackupState::Done && m_shownState != BackupState::Done;
    step.stopped = activity.state != BackupState::Running && m_shownState == BackupState::Running;
    step.what = HomeChange::Activity;
    if (m_shownState != activity.state)
        step.what |= HomeChange::BackupState;
    m_activity = activity;
    m_shownState = activity.state;
    // Progress and the phone's own end come from the phone; a stop from the PC does not.
    if (activity.state != BackupState::Interrupted && !activity.fingerprint.isEmpty())
        noteHeard(activity.fingerprint);
    return step;
}

void PhoneActivity::setPending(const QString& fingerprint, BackupKind kind)
{
    for (PendingRequest& request : m_pendingRequests) {
        // One request per phone: asking again changes the kind instead of queueing a second
        // backup.
        if (request.fingerprint == fingerprint) {
            request.kind = kind; // keeps its place in the waiting order
            return;
        }
    }
    m_pendingRequests.append({fingerprint, kind});
}

bool PhoneActivity::takePending(const QString& fingerprint, BackupKind* kind)
{
    for (qsizetype i = 0; i < m_pendingRequests.size(); ++i) {
        if (m_pendingRequests[i].fingerprint == fingerprint) {
            // The kind is copied out before the entry is removed. Callers may pass null to just
            // drop the request, and on false their variable is left as it was.
            if (kind)
                *kind = m_pendingRequests[i].kind;
            m_pendingRequests.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<OverdueBackup> PhoneActivity::overdueBackups() const
{
    const Settings::PcSettings* settings = m_phones.settings();
    return settings ? Pc::overdueBackups(*settings, now()) : QList<OverdueBackup>{};
}

void PhoneActivity::checkOverdue()
{
    // The reminder picks which of the overdue phones to announce, given today's date; when it
    // returns none, nothing is logged or signalled.
    const QList<OverdueBackup> fresh = m_overdueReminder.toAnnounce(overdueBackups(), now().date());
    if (fresh.isEmpty())
        return;
    for (const OverdueBackup& phone : fresh)
        Core::Log::i(u"Backup in ritardo: nessun backup di "_s + phone.alias + u" da "_s
                     + (phone.lastBackup ? phone.lastBackup->toString(Qt::ISODate) : u"sempre"_s));
    emit changed(HomeChange::Settings);
    emit backupsOverdue(fresh);
}

} // namespace Pc
