#include "pc/whatsapp/decryptedcopies.h"

#include "core/privatefiles.h"
#include "pc/whatsapp/waarchive.h"

#include <QDir>
#include <QHash>

namespace Pc::WhatsApp {
namespace {
QHash<QString, DecryptedCopy>& decrypted()
{
    static QHash<QString, DecryptedCopy> copies;
    return copies;
}
ParkedArchive& parked()
{
    static ParkedArchive archive;
    return archive;
}
} // namespace

void parkArchive(ParkedArchive archive)
{
    parked() = std::move(archive); // one parked at most; the one before closes with its last holder
}

std::optional<ParkedArchive> takeParkedArchive(const QString& versionDir)
{
    if (!parked().archive || parked().versionDir != versionDir)
        return std::nullopt;
    ParkedArchive out = parked();
    parked().archive.reset();
    parked().chats.clear();
    return out;
}

std::optional<QString> lastViewedVersion()
{
    if (parked().versionDir.isEmpty())
        return std::nullopt;
    return parked().versionDir;
}

std::optional<DecryptedCopy> decryptedCopyFor(const QString& versionDir)
{
    const auto it = decrypted().constFind(versionDir);
    if (it == decrypted().constEnd())
        return std::nullopt;
    return *it;
}

void rememberDecryptedFolder(const QString& versionDir, const QString& folder, const QByteArray& keyDigest)
{
    const auto before = decryptedCopyFor(versionDir);
    if (before && before->folder != folder)
        QDir(before->folder).removeRecursively();
    decrypted().insert(versionDir, DecryptedCopy{folder, keyDigest});
}

bool hasDecryptedCopies()
{
    return !decrypted().isEmpty();
}

void cleanupDecryptedWhatsApp(const QString& tempDir)
{
    // The open database goes first: an open file could not be deleted on Windows.
    parked() = {};
    decrypted().clear();
    Core::removeOwnTempDirs(QString(DECRYPTED_FOLDER_PREFIX), tempDir);
}

} // namespace Pc::WhatsApp
