#pragma once
// The configuration exchange with a PC, phone side: what the phone reports about itself,
// the PC's answer and its adoption into the phone settings.
#include "core/identity/deviceinfo.h"
#include "core/records/folderchoice.h"
#include "core/schedule/backupkind.h"
#include "core/schedule/scheduleconfig.h"
#include "phone/pcrequest.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Phone {

class PhoneSettings;

struct PcConfig {
    std::optional<Core::Schedule::ScheduleConfig> schedule;
    std::optional<Core::Schedule::BackupKind> request;
    std::optional<Core::Records::FolderChoice> folders;
    bool stopped = false;

    // Unreadable parts count as absent.
    static PcConfig fromJson(const Core::Json& j);
};

class PcConfigExchange {
public:
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{4000};

    // {"sch": schedule JSON text, "fold": folder choice JSON text}.
    // standardFolders: the host's standard folders that exist (relative to shared storage).
    static QMap<QString, QString> settingsReport(const PhoneSettings& settings, const QString& pcFingerprint,
                                                 const QStringList& standardFolders);
    // Nothing on any failure or a status other than 200.
    static QCoro::Task<std::optional<PcConfig>> fetchConfig(Core::Identity::DeviceInfo pcInfo, QString myFingerprint,
                                                            QString token, QMap<QString, QString> report,
                                                            PcLimits limits = {});
    // True when the schedule or the folder choice changed.
    static bool adoptPcSettings(PhoneSettings& settings, const QString& pcFingerprint, const PcConfig& config);
};

} // namespace Phone
