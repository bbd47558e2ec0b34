#pragma once
// The folders of a phone's shared storage that it backs up by default, each with the name
// the screens show for it. The phone offers those it has; the PC's settings page names a
// phone's folders from the same table. Constant; any thread.
#include <QList>
#include <QString>

namespace Core::Records {

struct BackupFolder {
    QString rel;   // relative to shared storage
    QString label; // the name shown (Italian; the screens translate it)
};

// In the order the screens list them.
const QList<BackupFolder>& defaultBackupFolders();
// The label of a default folder; any other path is its own label.
QString defaultFolderLabel(const QString& rel);

} // namespace Core::Records
