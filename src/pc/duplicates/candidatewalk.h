#pragma once
// The first step of the duplicate search: walk a phone folder (links not followed) and
// keep the ordinary files that share their exact size with another one. Blocking; runs
// on a worker.
#include "pc/duplicates/dupfile.h"

namespace Pc::Duplicates {

struct SizeGroup {
    qint64 size = 0;
    QList<DupFile> files; // in walk order
};

// Size groups of two or more files, in the order their first file was met; empty when
// the folder does not exist. Folders that cannot be listed are passed over.
QList<SizeGroup> sizeGroupsOf(const QString& phoneFolder);

// Files the search never considers: the store's special folders and index, partial
// uploads and WhatsApp media. `relativePath` is "/"-separated.
bool isLeftOutOfSearch(const QString& relativePath);

} // namespace Pc::Duplicates
