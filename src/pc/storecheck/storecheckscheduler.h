#pragma once
// Checks the backup store by itself: evaluates every hour, at start and after each backup
// whether the plan of the settings makes a check due (storecheckplan.h) and runs it on a
// worker thread of idle priority, which also gets the idle share of the disk on Linux. A
// scheduled check gives way to backups: a backup that begins ends it unrecorded, and it
// runs again once no backup is being received. Keeps the record of the last check in the
// backup root and says once when a check finds damage that the record did not list.
// Lives on the interface thread; the home controller owns it and feeds it its events.
#include "core/transfer/storeverify.h"
#include "pc/storecheck/storecheckplan.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Pc::StoreCheck {

class StoreCheckScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::hours EVALUATE_INTERVAL{1};

    // What the scheduler reads of the PC's state, on the interface thread.
    struct Sources {
        std::function<std::optional<QString>()> backupRoot; // none while unknown
        std::function<StoreCheckPlan()> plan;
        std::function<bool()> backupRunning;
        std::function<QDateTime()> clock; // none: the wall clock
    };

    explicit StoreCheckScheduler(Sources sources, QObject* parent = nullptr);
    // Ends a running check and waits for its worker.
    ~StoreCheckScheduler() override;

    // Starts the check that is due now, unless one runs, a backup is being received or
    // the backup folder is unknown. Also starts the hourly evaluation.
    void evaluate();
    // The user's request: the whole store now, backups or not; false while one runs.
    bool checkNow();
    // A backup began or ended (the controller's events): a scheduled check gives way.
    void backupStateChanged();
    // The backup folder may be another one: the record shown is read again.
    void folderChanged();

    bool isRunning() const { return m_running; }
    // The record of the last check of the backup root; none before the first.
    const std::optional<Core::Transfer::StoreVerifyReport>& last() const { return m_last; }

signals:
    // A check began or ended, or the record was read again.
    void stateChanged();
    // A check found missing or changed files that the previous record did not list.
    void damageFound(const Core::Transfer::StoreVerifyReport& report);

private:
    QCoro::Task<> run(QString root, int percent, bool yieldToBackups);
    QDateTime now() const;
    void readLast();

    Sources m_sources;
    QThreadPool m_pool;
    QTimer m_timer;
    std::shared_ptr<std::atomic<bool>> m_stop; // the running check's; null while none runs
    bool m_running = false;
    bool m_yields = false; // the running check gives way to backups
    std::optional<QString> m_lastRoot;
    std::optional<Core::Transfer::StoreVerifyReport> m_last;
};

// One text per phone with damaged files, naming the phone and the first files, translated.
QStringList damageTexts(const Core::Transfer::StoreVerifyReport& report);

} // namespace Pc::StoreCheck
