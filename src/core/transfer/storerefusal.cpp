#include "core/transfer/storerefusal.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/translations.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Core::Transfer::StoreRefusal {
namespace {

int statusOf(Reason reason) { return reason == Reason::DiskFull ? 507 : 503; }

QString logTitle(Reason reason)
{
    switch (reason) {
    case Reason::NotWritable: return u"Backup rifiutato: cartella dei backup non scrivibile"_s;
    case Reason::DiskFull: return u"Backup rifiutato: disco dei backup pieno"_s;
    case Reason::VolumeMissing: return u"Backup rifiutato: disco dei backup non collegato"_s;
    }
    return {};
}

// The folder, or its nearest existing parent, when this process cannot write into it.
std::optional<QString> unwritableFolder(const QString& folder)
{
    QString probe = QDir::cleanPath(folder);
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (::access(QFile::encodeName(probe).constData(), W_OK | X_OK) == 0)
        return std::nullopt;
    return probe;
}

} // namespace

QString text(Reason reason, const QString& path)
{
    switch (reason) {
    case Reason::NotWritable: return tr(u"La cartella dei backup non è scrivibile: {a}"_s, path);
    case Reason::DiskFull:
        return tr(u"Il disco dei backup sul PC è pieno. Libera spazio o scegli un altro disco nelle Impostazioni di Vellmora+ sul PC."_s);
    case Reason::VolumeMissing: return tr(u"La cartella dei backup è su un disco non collegato: {a}. Collega il disco e riprova."_s, path);
    }
    return {};
}

void refuse(const ReceiverCallbacks& callbacks, Reason reason, const QString& path, const QString& detail)
{
    Log::e(logTitle(reason), detail.isEmpty() ? path : path + u": "_s + detail);
    const QString message = text(reason, path);
    if (callbacks.onStatus)
        callbacks.onStatus(message);
    throw UserError(statusOf(reason), message);
}

bool isNotWritable(const std::exception& error)
{
    const auto* fsError = dynamic_cast<const FileSystemError*>(&error);
    if (!fsError)
        return false;
    const int code = fsError->osError();
    return code == EACCES || code == EPERM || code == EROFS;
}

void refuseUnwritable(const ReceiverCallbacks& callbacks, const QString& folder)
{
    if (const auto unwritable = unwritableFolder(folder))
        refuse(callbacks, Reason::NotWritable, *unwritable, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace Core::Transfer::StoreRefusal
