#pragma once
// The decrypted WhatsApp databases live in per-run folders "vellmora_wa_*" of the system's
// temporary folder; they hold private chats in the clear, so they are removed when the
// program starts (leftovers of a crash) and when it ends. Interface thread.
#include <QString>

#include <optional>

namespace Pc::WhatsApp {

inline constexpr QLatin1StringView DECRYPTED_FOLDER_PREFIX{"vellmora_wa_"};

// The folder already holding a version's decrypted databases in this run (keyed by the
// version folder), so that reopening it does not decrypt again.
std::optional<QString> decryptedFolderFor(const QString& versionDir);
void rememberDecryptedFolder(const QString& versionDir, const QString& folder);

// Forgets every remembered folder and deletes, with their contents, the folders directly inside `tempDir` (the system's
// temporary folder when empty) whose names start with DECRYPTED_FOLDER_PREFIX and that
// belong to the user running the program. Every error is ignored.
void cleanupDecryptedWhatsApp(const QString& tempDir = {});

} // namespace Pc::WhatsApp
