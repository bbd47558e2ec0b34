/*
 * Checks which files backupFiles() picks from a made-up phone storage, and the dated folder it
 * lists them under. Each test builds its own tree in a temporary directory for one of the known
 * apps, and setTime() fixes modification times where the result depends on them.
 */
#include "phone/whatsappsource.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phone::WhatsAppSource;
using TestSupport::writeFile;

namespace {

// A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
void setTime(const QString& path, const QDateTime& t)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

TEST(WhatsAppSource, StampsWithTheNewestMsgstoreAndSkipsHiddenFiles)
{
    QTemporaryDir storage;
    const Phone::WaApp app = WhatsAppSource::knownApps().first();
    const QString root = app.root(storage.path());
    writeFile(root + u"/Databases/msgstore.db.crypt15"_s, "old");
    writeFile(root + u"/Databases/msgstore-2024-03-06.1.db.crypt15"_s, "newer");
    writeFile(root + u"/Databases/.trash/gone.crypt15"_s, "x");
    // Keeps its time of writing, later than both msgstore files, so the expected folder also shows
    // that this file does not set the stamp.
    writeFile(root + u"/Backups/wa.db.crypt15"_s, "wa");
    setTime(root + u"/Databases/msgstore.db.crypt15"_s, QDateTime(QDate(2024, 3, 5), QTime(1, 0)));
    // The name says 6 March but the file time is 7 March 02:15. The expected folder, 2024-03-07
    // 02.15, therefore follows the file time and not the name.
    setTime(root + u"/Databases/msgstore-2024-03-06.1.db.crypt15"_s, QDateTime(QDate(2024, 3, 7), QTime(2, 15)));

    QStringList paths;
    for (const Phone::ScanItem& item : WhatsAppSource::backupFiles(app, storage.path()))
        paths << item.relPath;
    const QString base = u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/"_s;
    EXPECT_EQ(paths, (QStringList{base + u"Databases/msgstore-2024-03-06.1.db.crypt15"_s,
                                  base + u"Databases/msgstore.db.crypt15"_s, base + u"Backups/wa.db.crypt15"_s}));
}

TEST(WhatsAppSource, NoLocalBackupGivesNoDatabaseFiles)
{
    QTemporaryDir storage;
    const Phone::WaApp app = WhatsAppSource::knownApps().last();
    // Media alone is enough for hasData(), yet gives neither a last backup nor files to list.
    writeFile(app.root(storage.path()) + u"/Media/img.jpg"_s, "x");
    EXPECT_TRUE(app.hasData(storage.path()));
    EXPECT_FALSE(app.lastLocalBackup(storage.path()));
    EXPECT_TRUE(WhatsAppSource::backupFiles(app, storage.path()).isEmpty());
}

} // namespace
