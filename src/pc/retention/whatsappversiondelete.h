#pragma once
// The user's deletion of one kept WhatsApp backup version (the versions card's delete
// button). The folder walk and the deletions run on the long-job pool; the caller's event
// loop keeps running while a large version goes.
#include <QString>
#include <QCoro/QCoroTask>

namespace Pc::Retention {

enum class VersionDeletion {
    Deleted,     // logged "Backup WhatsApp eliminato dall'utente: " + path
    AlreadyGone, // nothing to delete, nothing logged
    Failed,      // logged "Backup WhatsApp non eliminato: " + path, with the error
};

QCoro::Task<VersionDeletion> deleteWhatsAppVersion(QString path);

} // namespace Pc::Retention
