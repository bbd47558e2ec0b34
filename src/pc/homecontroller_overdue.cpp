// The overdue-backup side of the home controller: which phones stopped backing up, and
// the once-a-day notice about them.
#include "pc/homecontroller.h"

#include "core/log.h"
#include "pc/settings/pcsettings.h"

using namespace Qt::StringLiterals;

namespace Pc {

QDateTime HomeController::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

QList<OverdueBackup> HomeController::overdueBackups() const
{
    return settings() ? Pc::overdueBackups(*settings(), now()) : QList<OverdueBackup>{};
}

void HomeController::checkOverdue()
{
    const QList<OverdueBackup> fresh = m_overdueReminder.toAnnounce(overdueBackups(), now().date());
    if (fresh.isEmpty())
        return;
    for (const OverdueBackup& phone : fresh)
        Core::Log::i(u"Backup in ritardo: nessun backup di "_s + phone.alias + u" da "_s +
                     (phone.lastBackup ? phone.lastBackup->toString(Qt::ISODate) : u"sempre"_s));
    emit changed(HomeChange::Settings);
    emit backupsOverdue(fresh);
}

} // namespace Pc
