#pragma once
// The default folders of shared storage that a phone offers for backup (the PC's
// settings page names a phone's folders with the same list), and the dated folder name.
#include <QDateTime>
#include <QList>
#include <QString>

namespace Phone {

struct BackupFolder {
    QString rel;    // relative to shared storage
    QString label;  // the name shown (Italian; the screens translate it)
};

// In the order the screens list them.
const QList<BackupFolder>& defaultBackupFolders();
// Those that exist below the given shared-storage root, in table order.
QList<BackupFolder> existingDefaultFolders(const QString& storageRoot);

// "2024-03-07 02.15" from the time's local fields.
QString stampOf(const QDateTime& time);

// Where files of shared storage say they come from: the path they would have on the phone.
inline constexpr auto SHARED_STORAGE = "/storage/emulated/0";

} // namespace Phone
