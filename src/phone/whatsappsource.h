#pragma once
// The local WhatsApp backups (Databases and Backups of each installed variant, stored by
// the PC in a folder dated by the newest msgstore file) and the WhatsApp media folders.
// Runs on the background entry's event loop; the walks are metadata only.
#include "phone/backupprogress.h"
#include "phone/host/hostcalls.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Phone {

struct WaApp {
    QString package;
    QString label;
    QString folder;

    QString relRoot() const { return QStringLiteral("Android/media/") + package + u'/' + folder; }
    QString root(const QString& storageRoot) const { return storageRoot + u'/' + relRoot(); }
    // Newest modification time of the files directly in Databases named "msgstore…".
    std::optional<QDateTime> lastLocalBackup(const QString& storageRoot) const;
    bool hasData(const QString& storageRoot) const; // a Databases or Media folder
};

class WhatsAppSource {
public:
    static const QList<WaApp>& knownApps();
    static QCoro::Task<QList<WaApp>> detectWhatsApps(Host::HostCalls& host);
    // Dated backup files first (below "Backup WhatsApp"), then the media of each variant.
    static QCoro::Task<QList<ScanItem>> whatsappItems(Host::HostCalls& host);
    // The backup files of one variant under base, the walk itself (for tests and workers).
    static QList<ScanItem> backupFiles(const WaApp& app, const QString& storageRoot);
};

} // namespace Phone
