/*
 * Compares the paths StoreLayout builds from a phone folder with literal strings, so a changed
 * name or separator fails here.
 */
#include "core/transfer/storelayout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreLayout;

// The names on the disk are what earlier versions wrote and restores look for.
TEST(StoreLayout, NamesThePhoneFoldersOwnFiles)
{
    // The folder is given with and without a trailing slash, and both must give the same paths
    // without a doubled slash.
    for (const QString& folder : {u"/backup/Pixel 8"_s, u"/backup/Pixel 8/"_s}) {
        SCOPED_TRACE(folder.toStdString());
        const StoreLayout layout(folder);
        // The last entry shows that a removed copy keeps its whole relative path below the
        // duplicates folder, so equal file names from different folders do not collide.
        const struct {
            QString actual;
            QString expected;
        } cases[] = {
            {layout.indexFile(), u"/backup/Pixel 8/.vellmora-indice.jsonl"_s},
            {layout.partRecordsFile(), u"/backup/Pixel 8/.vellmora-parti.json"_s},
            {layout.whatsappFolder(), u"/backup/Pixel 8/Backup WhatsApp"_s},
            {layout.messagesFolder(), u"/backup/Pixel 8/Messaggi chiamate rubrica"_s},
            {layout.appsFolder(), u"/backup/Pixel 8/App"_s},
            {layout.removedDuplicatesFolder(), u"/backup/Pixel 8/Duplicati rimossi"_s},
            {layout.removedCopyOf(u"DCIM/Camera/a.jpg"_s), u"/backup/Pixel 8/Duplicati rimossi/DCIM/Camera/a.jpg"_s},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.actual, c.expected);
    }
}
