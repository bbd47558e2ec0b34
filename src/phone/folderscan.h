#pragma once
// The walk of chosen folders of shared storage: every regular file below them becomes a
// ScanItem, without reading contents. Runs on a background worker and touches nothing
// but the file system.
#include "phone/backupprogress.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace Phone {

// Items a running scan hands over; see FolderScan::scanInChunks.
struct ScanChunk {
    QList<ScanItem> items;
    bool last = false;     // the scan's end: nothing follows
    qint64 unreadable = 0; // folders so far; final in the last chunk
};

class FolderScan {
public:
    // Folders relative to storageRoot, in order; overlapping folders give each file once.
    static ScanResult scan(const QString& storageRoot, const QStringList& folders);
    // The same on a worker thread.
    static QCoro::Task<ScanResult> scanFolders(QString storageRoot, QStringList folders);
    // The same on a worker thread that hands its items over while it runs, so that they can
    // be used before the walk ends: one result per chunkSize items in the walk's order, then
    // the last one with the rest. Cancelling the future stops the walk at its next folder;
    // then no last chunk comes.
    static QFuture<ScanChunk> scanInChunks(QString storageRoot, QStringList folders, qsizetype chunkSize);

    // "android/data", "android/obb", "download/vellmora+", the folder and what is below it.
    static bool isExcluded(const QString& relPath);
};

} // namespace Phone
