#include "pc/retention/whatsappversions.h"

#include "core/errors.h"
#include "core/transfer/backupstore.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Pc::Retention {

QStringList subfolderNames(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        throw Core::FileSystemError(u"Cartella non trovata"_s, folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    QStringList names;
    names.reserve(entries.size());
    for (const QFileInfo& e : entries)
        names << e.fileName();
    return names;
}

QStringList labelDirs(const QString& backupFolder, const std::optional<QString>& phoneFolder)
{
    QStringList result;
    if (!QFileInfo(backupFolder).isDir())
        return result;
    const QDir root(backupFolder);
    for (const QString& phone : subfolderNames(backupFolder)) {
        if (phoneFolder && phone != *phoneFolder)
            continue;
        const QString wa = root.filePath(phone + u'/' + Core::Transfer::WHATSAPP_FOLDER);
        const QFileInfo waInfo(wa);
        if (!waInfo.isDir() || waInfo.isSymLink())
            continue;
        for (const QString& label : subfolderNames(wa))
            result << QDir(wa).filePath(label);
    }
    return result;
}

} // namespace Pc::Retention
