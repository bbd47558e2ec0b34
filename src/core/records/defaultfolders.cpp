/*
 * Holds the one table of default backup folders and looks up labels in it. The labels are kept as
 * the Italian source text; TR_NOOP only marks them for translation, so a caller translates what
 * defaultFolderLabel() returns.
 */
#include "core/records/defaultfolders.h"

#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Core::Records {

const QList<BackupFolder>& defaultBackupFolders()
{
    static const QList<BackupFolder> folders{
        {u"DCIM"_s, TR_NOOP(u"Fotocamera (DCIM)"_s)},
        {u"Pictures"_s, TR_NOOP(u"Immagini"_s)},
        {u"Movies"_s, TR_NOOP(u"Video"_s)},
        {u"Music"_s, TR_NOOP(u"Musica"_s)},
        {u"Download"_s, TR_NOOP(u"Download"_s)},
        {u"Documents"_s, TR_NOOP(u"Documenti"_s)},
        {u"Recordings"_s, TR_NOOP(u"Registrazioni"_s)},
        {u"Android/media/com.whatsapp/WhatsApp/Media"_s, TR_NOOP(u"WhatsApp – foto e media"_s)},
        {u"Android/media/com.whatsapp.w4b/WhatsApp Business/Media"_s, TR_NOOP(u"WhatsApp Business – foto e media"_s)},
        {u"Telegram"_s, TR_NOOP(u"Telegram"_s)},
        {u"Android/media/org.telegram.messenger/Telegram"_s, TR_NOOP(u"Telegram (media)"_s)},
    };
    return folders;
}

QString defaultFolderLabel(const QString& rel)
{
    // The whole relative path must match, with case: "DCIM" gives "Fotocamera (DCIM)", while
    // "DCIM/Camera" finds no row and comes back unchanged.
    for (const BackupFolder& folder : defaultBackupFolders()) {
        if (folder.rel == rel)
            return folder.label;
    }
    return rel;
}

} // namespace Core::Records
