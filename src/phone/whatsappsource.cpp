/*
 * Finds the WhatsApp apps on the phone and lists their files for a backup. whatsappItems() detects
 * the apps, collects each one's local message backups through backupFiles(), then has FolderScan
 * list the media folders. Message backups go under a folder stamped with the time of the newest
 * one, while media items are taken over as the scan gives them.
 */
#include "phone/whatsappsource.h"

#include "phone/backupfolder.h"
#include "phone/folderscan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Phone {

// Built at the first call and kept until the program ends, so the reference stays valid. Its order
// is also the order of the detected apps.
const QList<WaApp>& WhatsAppSource::knownApps()
{
    static const QList<WaApp> apps{
        {u"com.whatsapp"_s, u"WhatsApp"_s, u"WhatsApp"_s},
        {u"com.whatsapp.w4b"_s, u"WhatsApp Business"_s, u"WhatsApp Business"_s},
    };
    return apps;
}

// Takes the latest modification time among the "msgstore*" files, leaving out symbolic links:
// files of 1 May and 3 May give 3 May. Without the folder or a matching file there is no value,
// and backupFiles() then lists nothing.
std::optional<QDateTime> WaApp::lastLocalBackup(const QString& storageRoot) const
{
    const QDir databases(root(storageRoot) + u"/Databases"_s);
    if (!databases.exists())
        return std::nullopt;
    std::optional<QDateTime> newest;
    const QFileInfoList files = databases.entryInfoList({u"msgstore*"_s}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.isSymLink())
            continue;
        const QDateTime modified = file.lastModified();
        if (!newest || modified > *newest)
            newest = modified;
    }
    return newest;
}

bool WaApp::hasData(const QString& storageRoot) const
{
    const QString base = root(storageRoot);
    return QFileInfo(base + u"/Databases"_s).isDir() || QFileInfo(base + u"/Media"_s).isDir();
}

QCoro::Task<QList<WaApp>> WhatsAppSource::detectWhatsApps(Host::HostCalls& host)
{
    const QString storage = host.host().sharedStorage();
    QList<WaApp> found;
    for (const WaApp& app : knownApps()) {
        const bool installed = co_await host.isInstalled(app.package);
        // Data left behind by an app that is no longer installed is enough, so its files are still
        // backed up.
        if (installed || app.hasData(storage))
            found << app;
    }
    co_return found;
}

QList<ScanItem> WhatsAppSource::backupFiles(const WaApp& app, const QString& storageRoot)
{
    QList<ScanItem> items;
    const auto last = app.lastLocalBackup(storageRoot);
    if (!last)
        return items;
    const QString base = u"Backup WhatsApp/"_s + app.label + u'/' + stampOf(*last);
    const QString root = app.root(storageRoot);
    for (const QString& sub : {u"Databases"_s, u"Backups"_s}) {
        const QString folder = root + u'/' + sub;
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // QDirIterator promises no order, so sorting keeps the list the same from run to run.
        paths.sort();
        for (const QString& path : paths) {
            const QFileInfo file(path);
            const QString below = QDir(root).relativeFilePath(path);
            const QStringList segments = below.split(u'/');
            // Looks only at the part below the app's root, at every level: "Databases/.tmp/x" is
            // skipped because of ".tmp", though "x" itself is not hidden.
            const bool hidden = std::any_of(segments.begin(), segments.end(),
                                            [](const QString& s) { return s.startsWith(u'.'); });
            if (hidden || file.isSymLink() || !file.isFile() || file.size() < 0)
                continue;
            items.append(ScanItem{file.absoluteFilePath(), base + u'/' + below, file.size(), file.lastModified()});
        }
    }
    return items;
}

QCoro::Task<QList<ScanItem>> WhatsAppSource::whatsappItems(Host::HostCalls& host)
{
    const QString storage = host.host().sharedStorage();
    const QList<WaApp> apps = co_await detectWhatsApps(host);
    QList<ScanItem> items;
    // A loop of its own, so the message backups of all apps come before any media in the list.
    for (const WaApp& app : apps)
        items.append(backupFiles(app, storage));
    for (const WaApp& app : apps) {
        if (!QFileInfo(app.root(storage) + u"/Media"_s).isDir())
            continue;
        // Given relative to the shared storage, which is passed separately as the scan's root.
        const QStringList folders{app.relRoot() + u"/Media"_s};
        ScanResult media = co_await FolderScan::scanFolders(storage, folders);
        items.append(media.items);
    }
    co_return items;
}

} // namespace Phone
