/*
 * Checks which folder chooseDataDir picks for the program's data and when Core::Log rotates its
 * file. A writable program folder gets a "dati" folder, filled from the old one on first use; an
 * installed layout, an unwritable folder or a file in the way leads back to the old folder. The
 * folder tests each build their own temporary tree. The log test moves the data folder of the
 * whole process, so it has to set a temporary one again at its end.
 */
#include "core/appdatadir.h"

#include "core/log.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::readFile;
using TestSupport::writeFile;

TEST(AppDataDir, FirstPortableStartCopiesTheOldFolderWithoutOverwriting)
{
    QTemporaryDir tmp;
    const QString program = tmp.filePath(u"prog"_s), old = tmp.filePath(u"old"_s);
    QDir().mkpath(program);
    writeFile(old + u"/settings.json"_s, "{}");
    writeFile(old + u"/cert.pem"_s, "CERT");
    writeFile(old + u"/logs/vellmora.log"_s, "x");
    const QString chosen = Core::chooseDataDir(program, old);
    EXPECT_EQ(chosen, program + u"/dati"_s);
    EXPECT_EQ(readFile(chosen + u"/cert.pem"_s), "CERT");
    EXPECT_EQ(readFile(chosen + u"/logs/vellmora.log"_s), "x");
    EXPECT_FALSE(QFileInfo::exists(chosen + u"/.scrivibile"_s));
    // The old folder is copied, not moved.
    EXPECT_TRUE(QFileInfo::exists(old + u"/cert.pem"_s));

    // "dati" exists now: no second copy, nothing overwritten.
    writeFile(old + u"/cert.pem"_s, "NEW");
    writeFile(old + u"/other.txt"_s, "o");
    EXPECT_EQ(Core::chooseDataDir(program, old), chosen);
    EXPECT_EQ(readFile(chosen + u"/cert.pem"_s), "CERT");
    EXPECT_FALSE(QFileInfo::exists(chosen + u"/other.txt"_s));
}

TEST(AppDataDir, UnwritableProgramFolderFallsBackToTheOldFolder)
{
    // Root ignores permission bits, so the fallback would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root can write everywhere";
    QTemporaryDir tmp;
    const QString program = tmp.filePath(u"prog"_s), old = tmp.filePath(u"old"_s);
    QDir().mkpath(program);
    // The folder can still be listed and entered, but "dati" cannot be created in it.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(Core::chooseDataDir(program, old), old);
    // Writable again, so that QTemporaryDir can remove whatever is inside.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(AppDataDir, InstalledProgramKeepsItsFilesInTheUsersFolder)
{
    // The server build in bin/, the desktop build in libexec/vellmora/.
    for (const QString& folder : {u"/bin"_s, u"/libexec/vellmora"_s}) {
        SCOPED_TRACE(folder.toStdString());
        QTemporaryDir tmp;
        const QString prefix = tmp.filePath(u"usr"_s), old = tmp.filePath(u"old"_s);
        QDir().mkpath(prefix + folder);
        // The program folder is writable here as in the first test, so it is the installed layout
        // that has to rule out "dati".
        QDir().mkpath(prefix + u"/share/vellmora/autostart"_s);
        EXPECT_EQ(Core::chooseDataDir(prefix + folder, old), old);
        EXPECT_FALSE(QFileInfo::exists(prefix + folder + u"/dati"_s));
    }
}

TEST(AppDataDir, DataFolderThatIsAFileFallsBack)
{
    QTemporaryDir tmp;
    const QString program = tmp.filePath(u"prog"_s), old = tmp.filePath(u"old"_s);
    writeFile(program + u"/dati"_s, "not a folder");
    EXPECT_EQ(Core::chooseDataDir(program, old), old);
}

TEST(Log, RotatesOnlyAboveFiveMebibytes)
{
    QTemporaryDir tmp;
    qputenv("VELLMORA_DATA_DIR", tmp.path().toUtf8());
    // Called after the variable is set, so that the next look-up sees the new folder.
    Core::resetAppDataDirForTests();
    const QString logs = tmp.path() + u"/logs"_s;
    struct Case {
        qint64 size;
        bool rotated;
    };
    // A log of exactly the limit stays; one byte more moves it.
    for (const Case& c : {Case{Core::Log::ROTATE_ABOVE_BYTES, false}, Case{Core::Log::ROTATE_ABOVE_BYTES + 1, true}}) {
        SCOPED_TRACE(c.size);
        QFile::remove(logs + u"/vellmora-vecchio.log"_s);
        // These 5 bytes tell the cases apart: a size of 5 means that the earlier old log was left
        // alone, c.size that the current log replaced it.
        writeFile(logs + u"/vellmora-vecchio.log"_s, "older");
        writeFile(logs + u"/vellmora.log"_s, QByteArray(c.size, 'a'));
        Core::Log::init();
        Core::Log::e(u"messaggio"_s, u"errore"_s);
        Core::Log::flush();
        const QByteArray current = readFile(logs + u"/vellmora.log"_s);
        EXPECT_EQ(QFileInfo(logs + u"/vellmora-vecchio.log"_s).size(), c.rotated ? c.size : 5);
        // Without rotation the new lines are added to the big file; after it the current log holds
        // just those lines.
        EXPECT_EQ(current.size() > c.size, !c.rotated);
        EXPECT_TRUE(current.contains("[INFO] --- Avvio Vellmora su "));
        EXPECT_TRUE(current.contains("[ERRORE] messaggio: errore\n"));
    }
    TestSupport::useTemporaryDataDir();
}
