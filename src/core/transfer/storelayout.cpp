/*
 * Builds each path by string joining alone: nothing is looked up on disk, so a returned path need
 * not exist.
 */
#include "core/transfer/storelayout.h"

#include "core/transfer/backupstore.h"

namespace Core::Transfer {

QString StoreLayout::join(const QString& name) const
{
    // As QDir::filePath joins a relative name, without building a QDir.
    if (m_phoneFolder.isEmpty())
        return name;
    // One slash separates the parts whether or not the folder ends in one: "/b/phone" and
    // "/b/phone/" both give "/b/phone/x".
    return m_phoneFolder.endsWith(u'/') ? m_phoneFolder + name : m_phoneFolder + u'/' + name;
}

QString StoreLayout::indexFile() const
{
    return join(INDEX_FILE_NAME);
}
QString StoreLayout::partRecordsFile() const
{
    return join(PART_RECORDS_FILE_NAME);
}
QString StoreLayout::whatsappFolder() const
{
    return join(WHATSAPP_FOLDER);
}
QString StoreLayout::messagesFolder() const
{
    return join(MESSAGES_FOLDER);
}
QString StoreLayout::appsFolder() const
{
    return join(APPS_FOLDER);
}
QString StoreLayout::removedDuplicatesFolder() const
{
    return join(REMOVED_DUPLICATES_FOLDER);
}
QString StoreLayout::removedCopyOf(const QString& relativePath) const
{
    // The relative folders are kept, so "A/x.jpg" and "B/x.jpg" stay apart.
    return join(REMOVED_DUPLICATES_FOLDER + u'/' + relativePath);
}

} // namespace Core::Transfer
