#pragma once
// The check of a backup store against the digests of its indexes: each phone folder's
// stored files are read and compared with the digest their index line carries. Lists the
// files that are missing, changed (another digest or size) or never verified (stored
// without a digest). Runs on a worker; reads copies only, writes nothing but the record
// of the last check.
#include "core/jsonutil.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Core::Transfer {

struct StoreVerifyReport {
    enum class Kind { Missing, Changed, Unverified };
    struct Finding {
        QString phone; // the phone folder's name
        QString path;  // "/"-separated, relative to the phone folder
        Kind kind = Kind::Missing;
    };

    QDateTime when;     // local time of the check
    qint64 checked = 0; // files compared with their digest
    qint64 intact = 0;
    qint64 missing = 0;
    qint64 changed = 0;
    qint64 unverified = 0;
    QList<Finding> findings; // in phone and walk order
    bool stopped = false;    // ended early on request
    int samplePercent = 100; // the share of the files with a digest that was read
    // In a kept record only: when the whole store was last read (this check, or an earlier
    // one when this was a sample); none: never.
    std::optional<QDateTime> lastFull;

    bool damaged() const { return missing > 0 || changed > 0; }
    // The missing and changed files among the findings.
    QList<Finding> damage() const;
    Json toJson() const;
    // The counters, the time, the share read and the findings listed.
    static std::optional<StoreVerifyReport> fromJson(const Json& j);
    static QString kindName(Kind kind); // "missing", "changed", "unverified"
};

struct StoreVerifyOptions {
    std::optional<QString> phone;         // one phone folder's name; none: all of them
    int samplePercent = 100;              // of the files with a digest, this share is read
    std::function<void(double)> progress; // 0..1, by bytes read
    std::function<bool()> stop;
};

// `root` is the backup root; a phone that has no folder there throws VellmoraError.
StoreVerifyReport verifyStore(const QString& root, const StoreVerifyOptions& options);

// The record of the last check, kept in the backup root.
inline const QString LAST_STORE_CHECK_FILE_NAME = QStringLiteral(".vellmora-controllo.json");
// "Controllati {a} file: {b} integri, ..." translated.
QString storeCheckSummary(const StoreVerifyReport& report);
// Keeps the report's counters and its damaged files (the first MAX_KEPT_DAMAGE of them),
// with the time of the last whole check carried over from the record it replaces.
void saveLastStoreCheck(const QString& root, const StoreVerifyReport& report);
inline constexpr qsizetype MAX_KEPT_DAMAGE = 200;
std::optional<StoreVerifyReport> lastStoreCheck(const QString& root);

} // namespace Core::Transfer
