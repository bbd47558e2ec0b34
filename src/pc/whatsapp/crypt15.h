#pragma once
// WhatsApp crypt15 backups (end-to-end encrypted with the 64-digit key): the key text, the
// header, the key derivation and the decryption of a whole file to its SQLite database.
#include "pc/whatsapp/wacryptexception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Pc::WhatsApp {

struct Crypt15Header {
    qint64 dataOffset = 0; // where the encrypted payload starts
    QByteArray iv;         // 16 bytes
};

// The 32-byte root key from its 64 hexadecimal digits; blanks of any kind (no-break and
// thin spaces, tabs, line breaks, zero-width spaces) and dashes are ignored, case too.
// Anything else gives nothing.
std::optional<QByteArray> parseUserKey(const QString& text);

// Reads the header from the file's first bytes (up to 512). Throws WaCryptException.
Crypt15Header parseHeader(QByteArrayView bytes);

// The AES-256 key of the backup: HKDF-SHA256 of the root key, info "backup encryption".
QByteArray deriveBackupKey(QByteArrayView rootKey);

// Decrypts and inflates input into output (created or truncated) on a worker thread; progress
// fractions reach onProgress on the calling thread, which is never blocked. Throws
// WaCryptException. After a failure the output may hold a partial file: the caller removes it.
QCoro::Task<void> decryptCrypt15File(QString input, QString output, QByteArray rootKey,
                                     std::function<void(double)> onProgress = {});

// Where a backup version is decrypted: a new owner-only folder in the system's temporary
// folder, named "vellmora_wa_…" (the prefix by which leftovers are found and removed).
inline constexpr const char* DECRYPT_FOLDER_PREFIX = "vellmora_wa_";
QString newDecryptFolder();

} // namespace Pc::WhatsApp
