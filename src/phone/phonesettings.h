#pragma once
// The phone's persistent record, "settings.json" in the support folder: the paired PCs,
// the schedule each gave, the folder and app choices, the last results and the markers
// the scheduled driver keeps between runs. The phone's screens edit the same file; the
// last save wins, so the driver reloads before each PC and after each backup.
#include "core/isodatetime.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "phone/backupsummary.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace Phone {

class PhoneSettings {
public:
    std::set<QString> disabledFolders;
    std::set<QString> enabledApps;
    QStringList customFolders;
    std::optional<Core::IsoDateTime> foldersUpdated;
    std::optional<BackupSummary> lastBackup;
    std::optional<BackupSummary> lastSuccessfulBackup;
    QList<Core::Records::PairedDevice> pairedPcs; // pairing order
    QMap<QString, Core::IsoDateTime> lastSuccessByPc;
    QStringList resumePendingPcs;
    Core::Schedule::ScheduleConfig schedule;
    QMap<QString, Core::Schedule::ScheduleConfig> scheduleByPc;
    std::optional<Core::IsoDateTime> lastOverdueAlert;
    std::optional<Core::IsoDateTime> lastConfigCheck;
    std::optional<Core::IsoDateTime> skippedSlot;
    std::optional<Core::IsoDateTime> dismissedFailure;
    bool setupDone = false;
    bool waHintShown = false;
    bool eulaAccepted = false;

    // Never fails: a missing file gives the defaults, an unreadable one what could be read
    // before the fault, a log line and a kept copy (keptcopy.h). save() writes it owner-only.
    static PhoneSettings load(const QString& supportDir);
    // Writes settings.json.tmp and renames it over settings.json; throws FileSystemError.
    void save() const;
    const QString& filePath() const { return m_filePath; }

    static PhoneSettings fromJson(const Core::Json& j); // partial read, as load()
    Core::Json toJson() const;

    bool isPaired() const { return !pairedPcs.isEmpty(); }
    Core::Schedule::ScheduleConfig scheduleFor(const QString& pcFingerprint) const;
    Core::Schedule::ScheduleConfig combinedSchedule() const;
    void upsertPc(const Core::Records::PairedDevice& pc);
    const Core::Records::PairedDevice* pairedPc(const QString& fingerprint) const;

    static constexpr const char* FILE_NAME = "settings.json";

private:
    QString m_filePath;
};

} // namespace Phone
