#pragma once
// The outcome of one backup run, kept by the phone settings as "lastBackup" and
// "lastSuccessfulBackup".
#include "core/isodatetime.h"
#include "core/jsonutil.h"

#include <QString>

#include <optional>

namespace Phone {

struct BackupProgress;

struct BackupSummary {
    Core::IsoDateTime when;
    bool ok = false;
    qint64 filesCopied = 0;
    qint64 bytesCopied = 0;
    qint64 filesSkipped = 0;
    qint64 errors = 0;
    std::optional<QString> message;
    qint64 filesVerified = 0; // optional in JSON: absent in older records

    static BackupSummary of(const BackupProgress& progress, bool ok, std::optional<QString> message);
    Core::Json toJson() const;
    // Every key but "message" is required; a missing or mistyped one throws VellmoraError.
    static BackupSummary fromJson(const Core::Json& j);

    bool operator==(const BackupSummary&) const = default;
};

} // namespace Phone
