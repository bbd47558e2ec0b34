#pragma once
// Everything the PC remembers between runs, in "settings.json" of the data folder. The
// paired phones (PairedPhones) load it once and own the only instance on the event-loop
// thread; their operations change a field and save at once. Saves of one file run one after another
// and replace the file only once the new content is on the disk.
#include "core/jsonutil.h"
#include "core/records/folderchoice.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "pc/storecheck/storecheckplan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace Pc::Settings {

class PcSettings {
public:
    std::optional<QString> backupFolder;             // none: defaultBackupFolder()
    std::optional<QString> receiveFolder;            // none: defaultReceiveFolder()
    QList<Core::Records::PairedDevice> pairedPhones; // pairing order, one per fingerprint
    bool autostart = true;
    // The start at log-on is applied only once the user has been asked (first start of the
    // desktop program) or has set the switch: it is never switched on silently.
    bool autostartOffered = false;
    bool autostartInEffect() const { return autostart && autostartOffered; }
    std::optional<Core::Json> lastBackup;  // {"from","when","ok","files","bytes","skipped"}
    std::optional<QString> waKeyProtected; // the key of every phone without one of its own
    QMap<QString, QString> waKeysByPhone;  // protected WhatsApp key, by phone name
    Core::Schedule::ScheduleConfig schedule;
    QMap<QString, Core::Schedule::ScheduleConfig> scheduleByPhone; // by phone fingerprint
    QMap<QString, Core::Records::FolderChoice> phoneFolders;       // by phone fingerprint
    QMap<QString, Core::IsoDateTime> lastDoneByPhone;              // last completed backup, by phone fingerprint
    // The file-system id (platform/os/volumeid.h) of the chosen backup folder's disk; none for
    // the default folder or a file of an older version (remembered at the next use).
    std::optional<QString> backupVolume;
    // When the PC checks the stored files by itself ("storeCheck", written when not the default).
    StoreCheck::StoreCheckPlan storeCheck;

    // Never fails: an unreadable file gives what could be read before the fault, defaults for
    // the rest, a log line and a kept copy of its bytes (keptcopy.h). Saved owner-only.
    static QCoro::Task<PcSettings> load();
    static QCoro::Task<PcSettings> loadFrom(QString filePath);
    // Writes the record as it is now; throws FileSystemError (old file kept) on failure.
    QCoro::Task<void> save() const;
    const QString& filePath() const { return m_filePath; }

    static PcSettings fromJson(const Core::Json& j); // partial read, as load()
    Core::Json toJson() const;

    Core::Schedule::ScheduleConfig scheduleFor(const QString& fingerprint) const;
    int whatsappKeepDaysFor(const QString& phoneFolderName) const;

    static QString safeFolderName(const QString& name);
    static QString defaultBackupFolder();
    static QCoro::Task<QString> defaultReceiveFolder();
    // The absolute folder, created with its parents; VolumeMissingError "Disco non collegato"
    // when it lies on an external disk that is not attached, or on another volume than
    // `volume` when one is given (nothing is created then).
    static QCoro::Task<QString> ensureFolder(QString path, std::optional<QString> volume = std::nullopt);

    static constexpr const char* FILE_NAME = "settings.json";

private:
    QString m_filePath;
};

} // namespace Pc::Settings
