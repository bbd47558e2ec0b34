/*
 * Turns a backup store that cannot take files into a refusal: a log entry, a notice to the port
 * and a thrown UserError carrying a status and the same message. A caller names the reason through
 * refuse, has a folder probed by refuseUnwritable, or hands a caught exception to refuseForStore,
 * which sorts it by system error code. All three end in refuseWith, which never returns; the last
 * two return normally when they find no fault with the store.
 */
#include "core/transfer/storerefusal.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/transfer/storepaths.h"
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

int statusOf(Reason reason)
{
    // In HTTP terms 507 is Insufficient Storage and 503 is Service Unavailable.
    return reason == Reason::DiskFull ? 507 : 503;
}

QString logTitle(Reason reason)
{
    switch (reason) {
    case Reason::NotWritable: return u"Backup rifiutato: cartella dei backup non scrivibile"_s;
    case Reason::DiskFull: return u"Backup rifiutato: disco dei backup pieno"_s;
    case Reason::VolumeMissing: return u"Backup rifiutato: disco dei backup non collegato"_s;
    case Reason::WriteFailed: return u"Backup rifiutato: scrittura sul disco dei backup non riuscita"_s;
    }
    return {};
}

// The folder, or its nearest existing parent, when this process cannot write into it.
std::optional<QString> unwritableFolder(const QString& folder)
{
    QString probe = QDir::cleanPath(folder);
    // A folder not made yet is judged by the parent it would be created in: for "/mnt/b/phone"
    // with only "/mnt" present, "/mnt" is tested. The root is its own parent, which ends the
    // climb.
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    // Creating an entry in a folder takes search permission as well as write permission.
    if (::access(QFile::encodeName(probe).constData(), W_OK | X_OK) == 0)
        return std::nullopt;
    return probe;
}

} // namespace

QString text(Reason reason, const QString& path, const QString& osReason)
{
    switch (reason) {
    case Reason::NotWritable: return tr(u"La cartella dei backup non è scrivibile: {a}"_s, path);
    case Reason::DiskFull:
        return tr(
            u"Il disco dei backup sul PC è pieno. Libera spazio o scegli un altro disco nelle Impostazioni di Vellmora+ sul PC."_s);
    case Reason::VolumeMissing:
        return tr(u"La cartella dei backup è su un disco non collegato: {a}. Collega il disco e riprova."_s, path);
    case Reason::WriteFailed:
        return tr(
            u"Il disco dei backup non riesce a scrivere in {a} ({b}). Controlla il disco e i suoi cavi, poi riprova il backup."_s,
            path, osReason);
    }
    return {};
}

namespace {

[[noreturn]] void refuseWith(BackupPort& port, Reason reason, const QString& path, const QString& detail,
                             const QString& osReason)
{
    // Logged and reported to the port before the throw, since nothing after it runs.
    Log::e(logTitle(reason), detail.isEmpty() ? path : path + u": "_s + detail);
    const QString message =
        reason == Reason::DiskFull && port.windowless() ? tr(
            u"Il disco dei backup sul PC è pieno ({a}). Libera spazio o scegli un'altra cartella dei backup con vellmora-tool backup-folder."_s,
            path)
                                                        : text(reason, path, osReason);
    port.storeRefused(message);
    throw UserError(statusOf(reason), message);
}

int osErrorOf(const std::exception& error)
{
    // Zero stands for "no system error known" and matches none of the codes tested below, so other
    // exception types are never blamed on the store.
    const auto* fsError = dynamic_cast<const FileSystemError*>(&error);
    return fsError ? fsError->osError() : 0;
}

} // namespace

void refuse(BackupPort& port, Reason reason, const QString& path, const QString& detail)
{
    // No system reason is passed on; only the WriteFailed text shows one, so refuseForStore calls
    // refuseWith directly for it.
    refuseWith(port, reason, path, detail, {});
}

bool isNotWritable(const std::exception& error)
{
    const int code = osErrorOf(error);
    return code == EACCES || code == EPERM || code == EROFS;
}

bool isDiskFailure(const std::exception& error)
{
    // A failing or vanished device, a file system shut down or found corrupt, a network
    // share gone: nothing about one file's name or size.
    switch (osErrorOf(error)) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
    case EUCLEAN: return true;
    default: return false;
    }
}

bool failsTheStore(const std::exception& error)
{
    return StorePaths::isDiskFull(error) || isNotWritable(error) || isDiskFailure(error);
}

// Returning means the error is not the store's, and the caller still has to handle it.
void refuseForStore(BackupPort& port, const std::exception& error, const QString& phoneFolder, const QString& failure)
{
    if (StorePaths::isDiskFull(error))
        refuse(port, Reason::DiskFull, phoneFolder, failure);
    // The cast holds because a matching code can only come from a FileSystemError. Its own path is
    // reported, which may lie deeper than the phone folder.
    if (isNotWritable(error))
        refuse(port, Reason::NotWritable, static_cast<const FileSystemError&>(error).path(), failure);
    if (isDiskFailure(error))
        refuseWith(port, Reason::WriteFailed, phoneFolder, failure, qt_error_string(osErrorOf(error)));
}

void refuseUnwritable(BackupPort& port, const QString& folder)
{
    if (const auto unwritable = unwritableFolder(folder))
        refuse(port, Reason::NotWritable, *unwritable, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace Core::Transfer::StoreRefusal
