/*
 * Works out what a click in the schedule editor changes, from a snapshot of the schedule, the
 * phone's folders and the switched-off paths. The toggles are const and return the new values for
 * the caller to store; an empty field in ScheduleEdit means that part stays as it is. The data
 * switch and the folder boxes are tied: with includeData false, all folders read as unchecked,
 * whatever the off list says.
 */
#include "pc/screens/scheduleedits.h"

#include "core/records/defaultfolders.h"
#include "core/records/folderchoice.h"

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleChanges;
using Core::Schedule::ScheduleConfig;

namespace Pc::Screens {

ScheduleEdits::ScheduleEdits(ScheduleConfig schedule, QList<FolderEntry> folders, QStringList off, bool canChangeFolders)
    : m_schedule(std::move(schedule)), m_folders(std::move(folders)), m_off(std::move(off)),
      m_canChangeFolders(canChangeFolders)
{}

DataState ScheduleEdits::dataState() const
{
    if (!m_schedule.includeData)
        return DataState::Off;
    if (m_folders.isEmpty())
        return DataState::On;
    const auto offCount = std::count_if(m_folders.begin(), m_folders.end(),
                                        [this](const FolderEntry& f) { return m_off.contains(f.path); });
    // With 3 folders, 1 off gives Partial and 3 off give Off, even though includeData is still
    // true. Off paths that are not among the folders are not counted.
    if (offCount == m_folders.size())
        return DataState::Off;
    return offCount > 0 ? DataState::Partial : DataState::On;
}

bool ScheduleEdits::folderChecked(const QString& path) const
{
    return m_schedule.includeData && !m_off.contains(path);
}

ScheduleEdit ScheduleEdits::toggleData() const
{
    ScheduleEdit edit;
    // A click on Partial switches the data off and leaves the off list alone.
    if (dataState() != DataState::Off) {
        edit.schedule = m_schedule.copyWith(ScheduleChanges{.includeData = false});
        return edit;
    }
    // The state can also be Off because each folder is off while includeData is true, so the list
    // is emptied too; the flag alone would change nothing then.
    edit.schedule = m_schedule.copyWith(ScheduleChanges{.includeData = true});
    if (m_canChangeFolders)
        edit.off = QStringList();
    return edit;
}

ScheduleEdit ScheduleEdits::toggleFolder(const QString& path, bool checked) const
{
    QStringList off;
    if (m_schedule.includeData) {
        off = m_off;
    } else {
        // All boxes showed unchecked, so all start as off: with A, B and C, checking B leaves A
        // and C off and turns includeData on.
        for (const auto& f : m_folders)
            off.append(f.path);
    }
    if (checked)
        off.removeAll(path);
    else if (!off.contains(path))
        off.append(path);
    ScheduleEdit edit;
    if (m_canChangeFolders)
        edit.off = off;
    if (checked && !m_schedule.includeData)
        edit.schedule = m_schedule.copyWith(ScheduleChanges{.includeData = true});
    return edit;
}

std::optional<ScheduleConfig> ScheduleEdits::toggleWeekday(int day, bool selected) const
{
    std::set<int> days = m_schedule.weekdays;
    if (selected)
        days.insert(day);
    else
        days.erase(day);
    if (days.empty())
        return std::nullopt;
    return m_schedule.copyWith(ScheduleChanges{.weekdays = days});
}

QList<FolderEntry> ScheduleEdits::folders(const std::optional<Core::Records::FolderChoice>& choice)
{
    QList<FolderEntry> entries;
    if (!choice)
        return entries;
    for (const QString& path : choice->have)
        entries.append({path, Core::Records::defaultFolderLabel(path), choice->custom.contains(path)});
    return entries;
}

const QList<int>& ScheduleEdits::alertChoices()
{
    static const QList<int> values = {1, 2, 3, 5, 7, 14, 30};
    return values;
}

int ScheduleEdits::shownAlertDays(int stored)
{
    // A stored 4 shows as 3; the stored number itself is not changed.
    return alertChoices().contains(stored) ? stored : 3;
}

const QList<int>& ScheduleEdits::keepChoices()
{
    static const QList<int> values = {0, 365, 182, 91, 30, 14, 7, 5, 3};
    return values;
}

int ScheduleEdits::shownKeepDays(int stored)
{
    return keepChoices().contains(stored) ? stored : 0;
}

} // namespace Pc::Screens
