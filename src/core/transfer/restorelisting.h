#pragma once
// The answers of the restore routes, built from the backup store: the gzip'd restore
// index and the listings of files and dated versions. Plain functions of copies of
// their inputs, so the restore index can run on a background worker.
#include "core/jsonutil.h"
#include "core/transfer/indexentry.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Core::Transfer {

struct RestoreIndex {
    qint64 count = 0;
    QByteArray gzipped; // {"files": [...]} as UTF-8 JSON, gzip level 6
};

class RestoreListing {
public:
    // The phone's index entry of a relative path ("/"-separated), or null.
    using IndexLookup = std::function<const IndexEntry*(const QString& relativePath)>;
    // Runs on a worker: lookup must read a copy of the index.
    static RestoreIndex buildIndex(const QString& phoneFolder, const IndexLookup& lookup);
    // {"files": [...]} for every regular file below folder, paths relative to phoneFolder.
    static Json files(const QString& phoneFolder, const QString& folder);
    // {"versions": [...]} for the direct subfolders of folder.
    static Json versions(const QString& folder);
    // The answer of every mode when the requested folder does not exist.
    static Json emptyAnswer();
    // True for the store's own names that a restore never returns: the special folders and
    // ".vellmora..." at the top of the phone folder, and unfinished ".part" files.
    static bool isStoreInternal(const QString& relativePath);
    // Where a relative path of the phone lies in its shared storage: the "original" of a
    // stored file whose phone said nothing of where it was.
    static QString inSharedStorage(const QString& relativePath);
};

// gzip (deflate, 15-bit window, memory level 8, default strategy) of bytes at level.
QByteArray gzipBytes(const QByteArray& bytes, int level = 6);

} // namespace Core::Transfer
