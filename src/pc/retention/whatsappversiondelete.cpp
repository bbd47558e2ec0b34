/*
 * Deletes one version folder on a worker and reports the result as a value: a FileSystemError from
 * the removal is logged and becomes Failed.
 */
#include "pc/retention/whatsappversiondelete.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/onworker.h"
#include "pc/retention/whatsappversions.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Pc::Retention {

namespace {

VersionDeletion deleteNow(const QString& path)
{
    const QFileInfo version(path);
    // exists() follows links and is false for a dangling one, so the link itself is checked too
    // and still goes to removeTree.
    if (!version.exists() && !version.isSymLink())
        return VersionDeletion::AlreadyGone;
    try {
        removeTree(path);
    } catch (const Core::FileSystemError& e) {
        Core::Log::e(u"Backup WhatsApp non eliminato: "_s + path, e);
        return VersionDeletion::Failed;
    }
    Core::Log::i(u"Backup WhatsApp eliminato dall'utente: "_s + path);
    return VersionDeletion::Deleted;
}

} // namespace

QCoro::Task<VersionDeletion> deleteWhatsAppVersion(QString path)
{
    // path is captured by value, since the work may outlive this call.
    return Core::onLongJobWorker([path] { return deleteNow(path); });
}

} // namespace Pc::Retention
