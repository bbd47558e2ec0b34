/*
 * Keeps an in-memory map from version folder to decrypted folder; remembering a version again
 * replaces its entry.
 */
#include "pc/whatsapp/decryptedcopies.h"

#include "core/privatefiles.h"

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
    // Cleared first, so that no later lookup returns a folder this call is about to delete.
    decrypted().clear();
    Core::removeOwnTempDirs(QString(DECRYPTED_FOLDER_PREFIX), tempDir);
}

} // namespace Pc::WhatsApp
