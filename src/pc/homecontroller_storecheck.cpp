// The store-check side of the home controller: the scheduler reads the resolved backup
// folder, the settings' plan and whether a backup is being received, and follows the
// controller's events.
#include "pc/homecontroller.h"

#include "pc/settings/pcsettings.h"
#include "pc/storecheck/storecheckscheduler.h"

namespace Pc {

void HomeController::createStoreCheck()
{
    StoreCheck::StoreCheckScheduler::Sources sources;
    sources.backupRoot = [this] { return m_backupDir; };
    sources.plan = [this] {
        const auto* settings = m_phones.settings();
        return settings ? settings->storeCheck : StoreCheck::StoreCheckPlan{};
    };
    // The activity's times are the wall clock's, whatever clock the schedule follows.
    sources.backupRunning = [this] { return m_activity.backupRunning(); };
    sources.clock = m_options.clock;
    m_storeCheck = new StoreCheck::StoreCheckScheduler(std::move(sources), this);
    connect(this, &HomeController::started, m_storeCheck, &StoreCheck::StoreCheckScheduler::evaluate);
    connect(this, &HomeController::changed, m_storeCheck, [this](HomeChanges what) {
        if (what & HomeChange::BackupState)
            m_storeCheck->backupStateChanged();
        if (what & HomeChange::Folders)
            m_storeCheck->folderChanged();
    });
    // The home page shows only the damage: a check that begins or ends clean redraws nothing.
    connect(m_storeCheck, &StoreCheck::StoreCheckScheduler::stateChanged, this,
            [this, shown = std::make_shared<QStringList>()] {
                const auto& last = m_storeCheck->last();
                QStringList damage = last ? StoreCheck::damageTexts(*last) : QStringList{};
                if (damage == *shown)
                    return;
                *shown = std::move(damage);
                emit changed(HomeChange::StoreCheck);
            });
}

} // namespace Pc
