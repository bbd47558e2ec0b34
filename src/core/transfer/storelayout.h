#pragma once
// The paths inside one phone folder of the backup store: its index, the records of kept
// work files, and its special folders (backupstore.h names them). A small value over the
// folder's path, so that nobody joins these names by hand; any thread.
#include <QString>

namespace Core::Transfer {

class StoreLayout {
public:
    explicit StoreLayout(QString phoneFolder) : m_phoneFolder(std::move(phoneFolder)) {}

    const QString& phoneFolder() const { return m_phoneFolder; }
    QString indexFile() const;
    QString partRecordsFile() const;
    QString whatsappFolder() const;
    QString messagesFolder() const;
    QString appsFolder() const;
    QString removedDuplicatesFolder() const;
    // Where the duplicate finder moves the stored file at relativePath ("/"-separated).
    QString removedCopyOf(const QString& relativePath) const;

private:
    QString join(const QString& name) const;

    QString m_phoneFolder;
};

} // namespace Core::Transfer
