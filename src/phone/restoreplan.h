#pragma once
// What a restore from a PC would fetch: the files of the PC's restore index that are
// missing from shared storage or differ in size. Only paths below shared storage count.
#include "core/identity/deviceinfo.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace Phone {

struct RestoreEntry {
    QString stored; // path in the phone's folder on the PC
    QString local;  // where it would go
    qint64 size = 0;
};

class RestorePlan {
public:
    // Throws VellmoraError when the PC cannot be asked.
    static QCoro::Task<QList<RestoreEntry>>
    missingFiles(Core::Identity::DeviceInfo pcInfo, Core::Identity::DeviceInfo me, QString token, QString storageRoot);
    // storageRoot + the part after "/storage/emulated/0/", or empty when the original lies
    // elsewhere or climbs out with "..".
    static QString localPathOf(const QString& original, const QString& storageRoot);
};

} // namespace Phone
