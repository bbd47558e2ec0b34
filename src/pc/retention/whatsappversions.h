#pragma once
// Where the dated WhatsApp backup versions of the backup store live, and how their
// names carry their time stamp. Read by the retention, the space measurement and the
// versions card; pure file-system reads, safe on any thread.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pc::Retention {

// The label folders (absolute paths) of every phone folder under the backup folder, or of
// the one phone folder with exactly that name. Links are not followed; a missing backup
// folder gives an empty list.
QStringList labelDirs(const QString& backupFolder, const std::optional<QString>& phoneFolder = std::nullopt);

// The direct subfolders of a folder (names), links not followed, in name order.
// Throws Core::FileSystemError when the folder cannot be listed.
QStringList subfolderNames(const QString& folder);

// Deletes a folder with everything in it, links removed rather than followed. Throws
// Core::FileSystemError when something stays.
void removeTree(const QString& path);

} // namespace Pc::Retention
