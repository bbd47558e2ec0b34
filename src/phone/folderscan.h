#pragma once
// The walk of chosen folders of shared storage: every regular file below them becomes a
// ScanItem, without reading contents. Runs on a background worker and touches nothing
// but the file system.
#include "phone/backupprogress.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace Phone {

class FolderScan {
public:
    // Folders relative to storageRoot, in order; overlapping folders give each file once.
    static ScanResult scan(const QString& storageRoot, const QStringList& folders);
    // The same on a worker thread.
    static QCoro::Task<ScanResult> scanFolders(QString storageRoot, QStringList folders);

    // "android/data", "android/obb", "download/vellmora+", the folder and what is below it.
    static bool isExcluded(const QString& relPath);
};

} // namespace Phone
