#include "pc/whatsapp/decryptedcopies.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace Pc::WhatsApp {
namespace {
QHash<QString, QString>& decrypted()
{
    static QHash<QString, QString> folders;
    return folders;
}
} // namespace

std::optional<QString> decryptedFolderFor(const QString& versionDir)
{
    const auto it = decrypted().constFind(versionDir);
    if (it == decrypted().constEnd())
        return std::nullopt;
    return *it;
}

void rememberDecryptedFolder(const QString& versionDir, const QString& folder)
{
    decrypted().insert(versionDir, folder);
}

void cleanupDecryptedWhatsApp(const QString& tempDir)
{
    decrypted().clear();
    const QDir temp(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    // The temporary folder may be shared between users (/tmp): only this user's folders
    // go, the user being the owner of the home folder. Where the system has no owner ids
    // (Windows, whose temporary folder is per user) both sides read the same.
    const uint me = QFileInfo(QDir::homePath()).ownerId();
    const QStringList names = temp.entryList({QString(DECRYPTED_FOLDER_PREFIX) + u'*'},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = temp.filePath(name);
        if (QFileInfo(path).ownerId() == me)
            QDir(path).removeRecursively();
    }
}

} // namespace Pc::WhatsApp
