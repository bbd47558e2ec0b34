#pragma once
// The rules of the schedule editor's controls: each builds a new ScheduleConfig and/or a
// new set of switched-off folders from the stored ones, never keeping state of its own.
#include "core/schedule/scheduleconfig.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace Core::Records {
struct FolderChoice;
}

namespace Pc::Screens {

struct FolderEntry {
    QString path;
    QString label; // Italian; the editor passes it through tr
    bool custom = false;
};

enum class DataState { Off, Partial, On };

// What a control hands on: a new schedule, a new switched-off set, or both.
struct ScheduleEdit {
    std::optional<Core::Schedule::ScheduleConfig> schedule;
    std::optional<QStringList> off;
};

class ScheduleEdits {
public:
    ScheduleEdits(Core::Schedule::ScheduleConfig schedule, QList<FolderEntry> folders, QStringList off,
                  bool canChangeFolders);

    DataState dataState() const;
    bool folderChecked(const QString& path) const;
    ScheduleEdit toggleData() const;
    ScheduleEdit toggleFolder(const QString& path, bool checked) const;
    // None when the change would leave no day selected.
    std::optional<Core::Schedule::ScheduleConfig> toggleWeekday(int day, bool selected) const;

    // The folder entries of a phone's choice, labelled by the default phone folders.
    static QList<FolderEntry> folders(const std::optional<Core::Records::FolderChoice>& choice);
    // The drop-down values and the value each stored number shows as.
    static const QList<int>& alertChoices();
    static int shownAlertDays(int stored);
    static const QList<int>& keepChoices();
    static int shownKeepDays(int stored);

private:
    Core::Schedule::ScheduleConfig m_schedule;
    QList<FolderEntry> m_folders;
    QStringList m_off;
    bool m_canChangeFolders;
};

} // namespace Pc::Screens
