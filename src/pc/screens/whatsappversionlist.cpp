#include "pc/screens/whatsappversionlist.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/schedule/schedulelabels.h"
#include "core/transfer/backupstore.h"
#include "pc/retention/versionfacts.h"
#include "pc/retention/whatsappversiondelete.h"
#include "pc/retention/whatsappversions.h"
#include "pc/settings/pcsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Screens {
namespace {

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Links to folders are left out, so a linked folder is never listed as a label or version.
QStringList subfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

} // namespace

QList<WhatsAppVersionGroup> WhatsAppVersionList::load(const QString& backupDir, const QStringList& phones)
{
    QList<WhatsAppVersionGroup> groups;
    for (const QString& phone : phones) {
        const QString w = QDir(backupDir).filePath(Settings::PcSettings::safeFolderName(phone) + u'/'
                                                   + Core::Transfer::WHATSAPP_FOLDER);
        if (!QFileInfo(w).isDir())
            continue;
        for (const QString& label : subfolders(w)) {
            WhatsAppVersionGroup group{phone, label, {}};
            const QString labelDir = w + u'/' + label;
            for (const QString& version : subfolders(labelDir))
                group.versions.append({version, folderBytes(labelDir + u'/' + version)});
            std::sort(group.versions.begin(), group.versions.end(),
                      [](const auto& a, const auto& b) { return a.name > b.name; });
            try {
                const QList<Retention::VersionFacts> facts = Retention::versionsOf(labelDir);
                if (const auto newest = Retention::newestCompleteVersion(facts))
                    group.olderBytes = Retention::bytesBeyond(labelDir, facts, *newest);
            } catch (const Core::FileSystemError&) {
                // The folder went while it was read: the card shows what it listed.
            }
            groups.append(group);
        }
    }
    return groups;
}

QString WhatsAppVersionList::label(const QString& versionName, const QDate& today)
{
    if (const auto stamp = Core::Transfer::parseStamp(versionName))
        return Core::Schedule::describeWhen(*stamp, today);
    return versionName;
}

QString WhatsAppVersionList::versionPath(const QString& backupDir, const QString& phone, const QString& label,
                                         const QString& version)
{
    return QDir(backupDir).filePath(Settings::PcSettings::safeFolderName(phone) + u'/' + Core::Transfer::WHATSAPP_FOLDER
                                    + u'/' + label + u'/' + version);
}

QCoro::Task<bool> WhatsAppVersionList::remove(QString path)
{
    const auto deletion = co_await Retention::deleteWhatsAppVersion(path);
    co_return deletion != Retention::VersionDeletion::Failed;
}

} // namespace Pc::Screens
