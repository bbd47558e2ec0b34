#include "phone/appssource.h"

#include "core/atomicfile.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/transfer/storepaths.h"
#include "phone/folderscan.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone {
namespace {

// A package name from the host becomes one folder name, never a path.
QString safeSegment(const QString& name)
{
    return Core::Transfer::StorePaths::safeName(name);
}

} // namespace

QCoro::Task<QList<ScanItem>> AppsSource::appBackupItems(Host::HostCalls& host, std::set<QString> enabledApps)
{
    const QString storage = host.host().sharedStorage();
    const QString support = host.host().supportDir();
    const QList<Host::AppInfo> installed = co_await host.installedApps();
    QList<ScanItem> items;
    QStringList mediaFolders;
    int appCount = 0;
    for (const Host::AppInfo& app : installed) {
        if (!enabledApps.contains(app.package))
            continue;
        ++appCount;
        const QString package = safeSegment(app.package);
        const QString version = QString::number(app.versionCode);
        const QString base = u"App/"_s + package + u'/' + version;
        QList<ScanItem> apks;
        QStringList apkNames;
        for (const QString& path : app.apks) {
            const QFileInfo apk(path);
            if (!apk.isFile() || !apk.isReadable())
                continue;
            apks.append(ScanItem{apk.absoluteFilePath(), base + u'/' + apk.fileName(), apk.size(), apk.lastModified()});
            apkNames << apk.fileName();
        }
        if (apks.size() != app.apks.size() || apks.isEmpty())
            continue;
        items.append(apks);

        const QString folder = QDir(support).filePath(QString::fromLatin1(EXPORT_FOLDER) + u'/' + package + u'/'
                                                      + version);
        QDir().mkpath(folder);
        const QString appJson = folder + u"/app.json"_s;
        if (!QFileInfo::exists(appJson)) {
            Json names = Json::array();
            for (const QString& name : apkNames)
                names.push_back(Core::toStd(name));
            const Json j{
                {"package", Core::toStd(app.package)},
                {"label", Core::toStd(app.label)},
                {"versionName", Core::toStd(app.versionName)},
                {"versionCode", app.versionCode},
                {"apks", names},
                {"when", Core::toStd(Core::IsoDateTime::now().toString())},
            };
            Core::writeFileAtomically(appJson, Core::dumpJson(j, 2));
        }
        const QFileInfo written(appJson);
        items.append(
            ScanItem{written.absoluteFilePath(), base + u"/app.json"_s, written.size(), written.lastModified()});
        const QString iconPath = folder + u"/icon.png"_s;
        if (!QFileInfo::exists(iconPath) && app.icon)
            Core::writeFileAtomically(iconPath, *app.icon);
        const QFileInfo icon(iconPath);
        if (icon.isFile())
            items.append(ScanItem{icon.absoluteFilePath(), base + u"/icon.png"_s, icon.size(), icon.lastModified()});

        const QString media = u"Android/media/"_s + package;
        if (!app.package.startsWith(u"com.whatsapp"_s) && QFileInfo(QDir(storage).filePath(media)).isDir())
            mediaFolders << media;
    }
    if (!mediaFolders.isEmpty()) {
        ScanResult scanned = co_await FolderScan::scanFolders(storage, mediaFolders);
        items.append(scanned.items);
    }
    Core::Log::i(u"Backup delle app: %1 app, %2 file"_s.arg(appCount).arg(items.size()));
    co_return items;
}

} // namespace Phone
