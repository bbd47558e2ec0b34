#pragma once
// What the two inboxes of the transfer routes need of their owner. Quick send: where a
// received file goes and who hears about it. Backup: the backup root, the phone's live
// activity and the store's refusals. Both ask who is paired. Implemented by the PC's
// state (the phone serves quick send only) and by tests; called on the receiving loop.
#include "core/transfer/backupactivity.h"
#include "core/transfer/pairedpeers.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace Core::Transfer {

class QuickSendPort : public virtual PairedPeers {
public:
    // The folder under which each sender's files go. Throws FileSystemError.
    virtual QCoro::Task<QString> receiveFolder() = 0;
    virtual void receiving(const QString& alias, const QString& fileName) = 0;
    virtual void received(const ReceivedFile& file) = 0;
    // A file could not be received; `message` is the user's text.
    virtual void receiveFailed(const QString& message) = 0;
};

class BackupPort : public virtual PairedPeers {
public:
    // The folder holding each phone's backup folder. Throws VolumeMissingError or
    // FileSystemError when it cannot be reached.
    virtual QCoro::Task<QString> backupFolder() = 0;
    virtual void activityChanged(const BackupActivity& activity) = 0;
    // The store refuses a phone's files; `message` is the user's text.
    virtual void storeRefused(const QString& message) = 0;
    // The PC has no window: the refusals' advice names vellmora-tool instead of the Settings.
    virtual bool windowless() const = 0;
};

} // namespace Core::Transfer
