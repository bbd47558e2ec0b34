#pragma once
// The default folders of shared storage that a phone has (the table is shared with the
// PC's settings page), and the dated folder name.
#include "core/records/defaultfolders.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace Phone {

using Core::Records::BackupFolder;
using Core::Records::defaultBackupFolders;

// Those that exist below the given shared-storage root, in table order.
QList<BackupFolder> existingDefaultFolders(const QString& storageRoot);

// "2024-03-07 02.15" from the time's local fields.
QString stampOf(const QDateTime& time);

// Where files of shared storage say they come from: the path they would have on the phone.
inline constexpr auto SHARED_STORAGE = "/storage/emulated/0";

} // namespace Phone
