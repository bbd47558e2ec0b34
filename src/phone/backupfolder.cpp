/*
 * Keeps the fixed table of shared-storage folders, narrows it to the directories present under a
 * given root, and turns a time into a minute-precise stamp.
 */
#include "phone/backupfolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Phone {

const QList<BackupFolder>& defaultBackupFolders()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<BackupFolder> folders{
        {u"DCIM"_s, u"Fotocamera (DCIM)"_s},
        {u"Pictures"_s, u"Immagini"_s},
        {u"Movies"_s, u"Video"_s},
        {u"Music"_s, u"Musica"_s},
        {u"Download"_s, u"Download"_s},
        {u"Documents"_s, u"Documenti"_s},
        {u"Recordings"_s, u"Registrazioni"_s},
        {u"Android/media/com.whatsapp/WhatsApp/Media"_s, u"WhatsApp – foto e media"_s},
        {u"Android/media/com.whatsapp.w4b/WhatsApp Business/Media"_s, u"WhatsApp Business – foto e media"_s},
        {u"Telegram"_s, u"Telegram"_s},
        {u"Android/media/org.telegram.messenger/Telegram"_s, u"Telegram (media)"_s},
    };
    return folders;
}

QList<BackupFolder> existingDefaultFolders(const QString& storageRoot)
{
    QList<BackupFolder> found;
    for (const BackupFolder& folder : defaultBackupFolders()) {
        // A missing path or a plain file of that name is left out.
        if (QFileInfo(QDir(storageRoot).filePath(folder.rel)).isDir())
            found << folder;
    }
    return found;
}

QString stampOf(const QDateTime& time)
{
    // Seconds are dropped, not rounded: 02:15:59 gives "02.15", the same stamp as 02:15:00.
    return time.toLocalTime().toString(u"yyyy-MM-dd HH.mm"_s);
}

} // namespace Phone
