/*
 * Reads the store as phone folder, WhatsApp folder, label folder, version folder, and turns each
 * label folder into one group. load() and versionPath() build the same path from the same parts,
 * so the names in a group can be passed back to find the version on disk. Nothing is cached: a
 * deletion shows up only when load() runs again.
 */
#include "pc/screens/whatsappversionlist.h"

#include "core/log.h"
#include "core/schedule/schedulelabels.h"
#include "core/transfer/backupstore.h"
#include "pc/retention/whatsappversions.h"
#include "pc/settings/pcsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Screens {
namespace {

// Hidden files and folders are skipped unless asked for, which would make the total too small.
// Files of 3 and 5 bytes in two different subfolders give 8; a missing folder gives 0.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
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
            // A label folder without versions still yields a group, with an empty list.
            WhatsAppVersionGroup group{phone, label, {}};
            const QString labelDir = w + u'/' + label;
            for (const QString& version : subfolders(labelDir))
                group.versions.append({version, folderBytes(labelDir + u'/' + version)});
            // Text order equals time order only for stamp names, which put the year first and pad
            // with zeros; other names are simply sorted as text.
            std::sort(group.versions.begin(), group.versions.end(),
                      [](const auto& a, const auto& b) { return a.name > b.name; });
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

// Must follow the same layout as load(); changing one without the other would make listed versions
// impossible to find.
QString WhatsAppVersionList::versionPath(const QString& backupDir, const QString& phone, const QString& label,
                                         const QString& version)
{
    return QDir(backupDir).filePath(Settings::PcSettings::safeFolderName(phone) + u'/'
                                    + Core::Transfer::WHATSAPP_FOLDER + u'/' + label + u'/' + version);
}

bool WhatsAppVersionList::remove(const QString& path, QString* error)
{
    // Gone already (the retention or another window took it): nothing was deleted here.
    if (!QFileInfo::exists(path))
        return true;
    QDir dir(path);
    // removeRecursively() goes on past entries it cannot delete, so a failure can leave a version
    // that is partly gone.
    if (dir.removeRecursively() && !dir.exists()) {
        Core::Log::i(u"Backup WhatsApp eliminato dall'utente: "_s + path);
        return true;
    }
    if (error)
        *error = u"cartella non rimossa del tutto"_s;
    Core::Log::e(u"Backup WhatsApp non eliminato: "_s + path, u"cartella non rimossa del tutto"_s);
    return false;
}

} // namespace Pc::Screens
