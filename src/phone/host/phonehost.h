#pragma once
// What the backup code asks of the phone's host application: the two named method
// channels "vellmora/device" and "vellmora/background" (values as JSON; byte arrays as
// Base64 text), plus the two folders the host gives it. The Android host implements it
// on the phone; DesktopHost implements it on a computer.
#include "core/jsonutil.h"
#include "phone/backupfolder.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace Phone::Host {

inline constexpr auto DEVICE_CHANNEL = "vellmora/device";
inline constexpr auto BACKGROUND_CHANNEL = "vellmora/background";

class PhoneHost {
public:
    virtual ~PhoneHost() = default;

    // An awaited call; the answer is null when the method gives none. A failing call throws.
    virtual QCoro::Task<Core::Json> invoke(QString channel, QString method, Core::Json arguments) = 0;
    // A call nobody waits for ("progress", "releaseMulticastLock"); failures are dropped.
    virtual void post(QString channel, QString method, Core::Json arguments) = 0;

    // Shared storage (/storage/emulated/0 on a phone) and the app's private support folder.
    virtual QString sharedStorage() const = 0;
    virtual QString supportDir() const = 0;
    // The standard folders of shared storage that exist, offered for backup (a phone's
    // own, in table order; a computer adds its user folders).
    virtual QList<BackupFolder> standardFolders() const { return existingDefaultFolders(sharedStorage()); }
};

} // namespace Phone::Host
