#pragma once
// Measures the space that the kept WhatsApp backup versions take. Pure file-system reads;
// the asynchronous form runs the walk on a worker thread and fails with the file-system
// error of a folder that cannot be listed, rather than report no versions.
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace Pc::Retention {

struct WhatsAppSpace {
    qint64 versions = 0; // version folders with a stamp
    qint64 bytes = 0;    // files identical across versions of one label folder counted once
    qint64 perDay = 0;   // size of the newest message database, summed over the label folders
};

// For the one phone folder with that name, or for all phones without one.
WhatsAppSpace measureWhatsAppSpace(const QString& backupFolder,
                                   const std::optional<QString>& phoneFolder = std::nullopt);
QCoro::Task<WhatsAppSpace> measureWhatsAppSpaceAsync(QString backupFolder,
                                                     std::optional<QString> phoneFolder = std::nullopt);

} // namespace Pc::Retention
