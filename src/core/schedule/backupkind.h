#pragma once
// The kinds of backup the PC can ask a phone to run; the enum order is the wire index.
#include <QString>

#include <optional>

namespace Core::Schedule {

enum class BackupKind { Data, WhatsApp, Messages, Apps, All };

// "data", "whatsapp", "messages", "apps", "all".
QString backupKindName(BackupKind kind);
// The lower-case translated label put into sentences ("backup di WhatsApp").
QString backupKindLabel(BackupKind kind);
// Exact comparison: "WhatsApp" is no kind.
std::optional<BackupKind> parseBackupKind(const QString& name);

} // namespace Core::Schedule
