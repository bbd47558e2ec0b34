#pragma once
// The decrypted WhatsApp databases live in per-run folders "vellmora_wa_*" of the system's
// temporary folder; they hold private chats in the clear, so they are removed when the
// program starts (leftovers of a crash) and when it ends. Interface thread.
#include "pc/whatsapp/wachat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Pc::WhatsApp {

inline constexpr QLatin1StringView DECRYPTED_FOLDER_PREFIX{"vellmora_wa_"};

// The folder already holding a version's decrypted databases in this run (keyed by the
// version folder), so that reopening it does not decrypt again, and the digest of the key
// that decrypted it (runkeys.h), so that typing the same key again reuses it.
struct DecryptedCopy {
    QString folder;
    QByteArray keyDigest;
};
std::optional<DecryptedCopy> decryptedCopyFor(const QString& versionDir);
// Records the copy; a copy recorded before for the version is deleted (one per version).
void rememberDecryptedFolder(const QString& versionDir, const QString& folder, const QByteArray& keyDigest = {});

bool hasDecryptedCopies();

class WaArchive;

// The version the viewer showed last in this run, kept open with its chat list when the
// screen closes, so that the next visit shows it again at once instead of the newest
// version read anew. Closed by cleanupDecryptedWhatsApp before its files go.
struct ParkedArchive {
    QString versionDir;
    std::shared_ptr<WaArchive> archive; // null: only the version is remembered
    QList<WaChat> chats;
};
void parkArchive(ParkedArchive parked);
// The parked archive of this version, handed over (the park keeps only the version); none
// when another version or none is parked.
std::optional<ParkedArchive> takeParkedArchive(const QString& versionDir);
// The version viewed last in this run, if any.
std::optional<QString> lastViewedVersion();

// Forgets every remembered folder and deletes, with their contents, the folders directly inside `tempDir` (the system's
// temporary folder when empty) whose names start with DECRYPTED_FOLDER_PREFIX and that
// belong to the user running the program. Every error is ignored.
void cleanupDecryptedWhatsApp(const QString& tempDir = {});

} // namespace Pc::WhatsApp
