#include "pc/retention/whatsappversions.h"

#include "core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Pc::Retention {

std::optional<QDateTime> stampDate(const QString& versionName)
{
    static const QRegularExpression re(u"^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2})\\.(\\d{2})"_s);
    const QRegularExpressionMatch m = re.match(versionName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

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
        const QString wa = root.filePath(phone + u'/' + QString::fromUtf16(WHATSAPP_FOLDER));
        const QFileInfo waInfo(wa);
        if (!waInfo.isDir() || waInfo.isSymLink())
            continue;
        for (const QString& label : subfolderNames(wa))
            result << QDir(wa).filePath(label);
    }
    return result;
}

} // namespace Pc::Retention
