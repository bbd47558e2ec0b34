/*
 * Checks the rules by which names from a phone become paths in the store, and the file operations
 * that rest on them. The first part is tables of input and expected text; the rest works on real
 * files, links and folders in a temporary directory. Those tests give their files one fixed
 * modification time, compare inodes to prove a hard link, and plant symbolic links to show that
 * nothing is read or created through them.
 */
#include "core/transfer/storepaths.h"
#include "core/transfer/storeplacement.h"

#include "core/errors.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Core::Transfer::StorePaths;
using TestSupport::writeFile;

namespace {

// Equal inodes mean two names for one file, which equal content would not prove. stat follows
// symbolic links, and 0 stands for a failed call, so at least one of two compared paths must
// exist.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The time make() gives its files by default; the comparisons below are offsets from it.
const QDateTime SOME_TIME = QDateTime(QDate(2025, 3, 4), QTime(21, 7, 0), Qt::UTC);

class StorePathsFiles : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // The time is set after the bytes, since writing would replace it with the current time.
    QString make(const QString& relative, const QByteArray& bytes, const QDateTime& modified = SOME_TIME) const
    {
        const QString p = path(relative);
        writeFile(p, bytes);
        StorePaths::setModified(p, modified);
        return p;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(StorePaths, SafeNameFollowsTheFolderNameRuleAndNeverGivesAnEmptyName)
{
    // In the first row the colon and the question mark become underscores, the apostrophe stays,
    // and the dot and space at the end are dropped. A name with nothing left becomes senza_nome.
    // The row with control characters passes the length 6 because the text contains a NUL, which
    // would otherwise end it early.
    const struct {
        QString in, out;
    } cases[] = {
        {u"Home's: Phone?. "_s, u"Home's_ Phone_"_s},
        {u"..."_s, u"senza_nome"_s},
        {u""_s, u"senza_nome"_s},
        {u" . "_s, u"senza_nome"_s},
        {u".."_s, u"senza_nome"_s},
        {u"a<b>c:d\"e/f\\g|h?i*j"_s, u"a_b_c_d_e_f_g_h_i_j"_s},
        {QString::fromUtf16(u"a\u0000b\u001fc\u007f", 6), u"a_b_c_"_s},
        {u"name. . "_s, u"name"_s},
        {u"CON"_s, u"_CON"_s},
        {u".profile"_s, u".profile"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(StorePaths::safeName(c.in), c.out);
    }
}

TEST(StorePaths, SafeRelativePathStaysInsideItsFolder)
{
    // Backslashes separate parts as slashes do, and empty, "." and ".." parts vanish. " .." with a
    // leading space is not one of those, so it goes through the name rule and comes out as
    // senza_nome: "a/ ../b" gives "a/senza_nome/b". A path made up only of dropped parts gives an
    // empty result.
    const struct {
        QString in, out;
    } cases[] = {
        {u"../../Windows"_s, u"Windows"_s},
        {u"..\\..\\x"_s, u"x"_s},
        {u"./A//B/"_s, u"A/B"_s},
        {u"/etc/passwd"_s, u"etc/passwd"_s},
        {u"C:\\Windows\\win.ini"_s, u"C_/Windows/win.ini"_s},
        {u"a/ ../b"_s, u"a/senza_nome/b"_s},
        {u"DCIM/Camera/IMG 1.jpg"_s, u"DCIM/Camera/IMG 1.jpg"_s},
        {u""_s, u""_s},
        {u"/./../"_s, u""_s},
        // Names that look plain but are not kept as they are.
        {u"A /b. "_s, u"A/b"_s},
        {u"A\u00a0/b"_s, u"A/b"_s},
        {u"A/b\u202e.jpg"_s, u"A/b_.jpg"_s},
        {u"A/b\tc"_s, u"A/b_c"_s},
        {u"Città/😀 foto.jpg"_s, u"Città/😀 foto.jpg"_s},
        {u"a<b>:c\"d|e?f*g/h"_s, u"a_b__c_d_e_f_g/h"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(StorePaths::safeRelativePath(c.in), c.out);
    }
}

TEST(StorePlacement, PathInJoinsAsQDirDoes)
{
    const struct {
        QString folder, relative;
    } cases[] = {
        {u"/store/Banco"_s, u"DCIM/a.jpg"_s},
        {u"/store/Banco/"_s, u"DCIM/a.jpg"_s},
        {u"/"_s, u"a.jpg"_s},
        {u"/store/Banco"_s, u""_s},
        {u"/store/Banco"_s, u"/abs/a.jpg"_s},
        {u"/store/Banco"_s, u":/res/a.jpg"_s},
        {u"relative/Banco"_s, u"a/b c.jpg"_s},
        {u""_s, u"a.jpg"_s},
        {u"/store/Ban\\co"_s, u"x\\y.jpg"_s},
    };
    // The expected value is computed by QDir on the spot, so the table needs inputs only. It
    // covers the cases where plain joining differs: a folder that already ends in a slash, an
    // empty part, and a relative part that is itself absolute and must come back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.folder + u" + "_s + c.relative).toStdString());
        EXPECT_EQ(Core::Transfer::StorePlacement::pathIn(c.folder, c.relative), QDir(c.folder).filePath(c.relative));
    }
}

TEST_F(StorePathsFiles, FreeNameNumbersBeforeTheExtensionAndSkipsReservedNames)
{
    make(u"a.jpg"_s, "x");
    make(u".profile"_s, "x");
    make(u"noext"_s, "x");
    // A link without a target does not exist for QFile::exists, yet its name is taken in the
    // folder, so freeName has to pass over it.
    ASSERT_TRUE(QFile::link(path(u"missing-target"_s), path(u"dangling.txt"_s)));
    // Reserved names are full paths and need not be on the disk. For a.jpg the plain name exists
    // and (1) is reserved, so the answer is (2).
    const QSet<QString> reserved = {path(u"b.txt"_s), path(u"a (1).jpg"_s)};
    const struct {
        QString name, expected;
    } cases[] = {
        {u"a.jpg"_s, u"a (2).jpg"_s}, {u".profile"_s, u".profile (1)"_s}, {u"noext"_s, u"noext (1)"_s},
        {u"b.txt"_s, u"b (1).txt"_s}, {u"new.tar.gz"_s, u"new.tar.gz"_s}, {u"dangling.txt"_s, u"dangling (1).txt"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(StorePaths::freeName(m_dir.path(), c.name, reserved), path(c.expected));
    }
}

TEST_F(StorePathsFiles, SameFileComparesSizeAndTimeWithinTwoSeconds)
{
    const QString file = make(u"f.bin"_s, "12345");
    // Following this link would find the right size, so the last row fails unless the link itself
    // is noticed.
    ASSERT_TRUE(QFile::link(file, path(u"link.bin"_s)));
    // Without a time, the size alone decides. With one, 2.9 seconds still match and 3 do not, so
    // the difference counts in whole seconds, and the negative offset shows that the direction
    // does not matter.
    const struct {
        const char* name;
        QString path;
        qint64 size;
        std::optional<QDateTime> time;
        bool expected;
    } cases[] = {
        {"same size, no time", file, 5, std::nullopt, true},
        {"same size and time", file, 5, SOME_TIME, true},
        {"2 seconds apart", file, 5, SOME_TIME.addSecs(2), true},
        {"2.9 seconds apart", file, 5, SOME_TIME.addMSecs(-2900), true},
        {"3 seconds apart", file, 5, SOME_TIME.addSecs(3), false},
        {"other size", file, 6, SOME_TIME, false},
        {"missing", path(u"nothing"_s), 5, std::nullopt, false},
        {"a folder", m_dir.path(), 0, std::nullopt, false},
        {"a link to the file", path(u"link.bin"_s), 5, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorePaths::sameFile(c.path, c.size, c.time), c.expected);
    }
}

TEST(StorePaths, DiskFullIsKnownByItsErrorCodes)
{
    // The system's own codes (tests/core/diskfull_test.cpp has the table per system).
    EXPECT_TRUE(StorePaths::isDiskFull(Core::FileSystemError(u"x"_s, u"p"_s, ENOSPC)));
    EXPECT_FALSE(StorePaths::isDiskFull(Core::FileSystemError(u"x"_s, u"p"_s, 5)));
    EXPECT_FALSE(StorePaths::isDiskFull(Core::UserError(507, u"x"_s)));
    // The text is the number of ENOSPC on Linux: the decision must come from the exception's type
    // and code, not from its words.
    EXPECT_FALSE(StorePaths::isDiskFull(std::runtime_error("28")));
}

TEST(StorePaths, RandomIdIsThirtyTwoLowerCaseHexDigits)
{
    // Anchored at both ends, so a longer id or one with upper-case digits fails too.
    static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
    const QString a = StorePaths::randomId();
    EXPECT_TRUE(hex.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, StorePaths::randomId());
}

TEST_F(StorePathsFiles, IdenticalWhatsAppFileOfAnotherDayBecomesAHardLink)
{
    const QString older = make(u"Phone/Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15"_s,
                               "db");
    const QString target = path(u"Phone/Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15"_s);

    // "db" has 2 bytes, so a size of 3 finds no match, and neither does a time 10 seconds off.
    // Both refusals must leave the target absent.
    EXPECT_FALSE(StorePaths::linkFromOtherVersion(target, 3, SOME_TIME));
    EXPECT_FALSE(StorePaths::linkFromOtherVersion(target, 2, SOME_TIME.addSecs(10)));
    EXPECT_FALSE(QFile::exists(target));

    // One second is within the tolerance. The target's day folder was not created by the test, so
    // the call has to make it.
    ASSERT_TRUE(StorePaths::linkFromOtherVersion(target, 2, SOME_TIME.addSecs(1)));
    EXPECT_EQ(inodeOf(target), inodeOf(older));
    EXPECT_FALSE(QFile::exists(target + u".part"_s));
}

TEST_F(StorePathsFiles, LinkReplacesADifferentTargetWithoutTouchingTheOtherDay)
{
    const QString older = make(u"P/Backup WhatsApp/WhatsApp/2025-03-04 21.07/Backups/wa.db.crypt15"_s, "old-day");
    const QString target = make(u"P/Backup WhatsApp/WhatsApp/2025-03-05 21.07/Backups/wa.db.crypt15"_s, "stale");
    // The size 7 is that of "old-day"; the target holds the 5 bytes of "stale". The old target
    // must be replaced by name, not written into, and the other day's content is read back to
    // confirm it is unchanged.
    ASSERT_TRUE(StorePaths::linkFromOtherVersion(target, 7, SOME_TIME));
    EXPECT_EQ(inodeOf(target), inodeOf(older));
    EXPECT_EQ(TestSupport::readFile(older), "old-day");
}

TEST_F(StorePathsFiles, LinkNeedsAWhatsAppDayFolderAndAnotherDayWithTheFile)
{
    make(u"P/Backup WhatsApp/WhatsApp/2025-03-04 21.07/x.bin"_s, "ab");
    make(u"P/Backup WhatsApp/WhatsApp/same/x.bin"_s, "ab");
    const QString cases[] = {
        u"P/DCIM/2025-03-04 21.07/x.bin"_s,                     // not under the WhatsApp folder
        u"P/Backup WhatsApp/WhatsApp/x.bin"_s,                  // no day folder
        u"P/Backup WhatsApp/Business/2025-03-05 21.07/x.bin"_s, // label without other days
        u"P/Backup WhatsApp/WhatsApp/same/x.bin"_s,             // only its own day holds the file
    };
    // The file goes but its day folder stays, so the last case meets another day that lacks the
    // file, and its own copy must not count as a source.
    QFile::remove(path(u"P/Backup WhatsApp/WhatsApp/2025-03-04 21.07/x.bin"_s));
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_FALSE(StorePaths::linkFromOtherVersion(path(c), 2, std::nullopt));
    }
}

TEST(StorePaths, WorkFileNamesFitInAFolderEntryAndStayWorkFiles)
{
    // Two bytes per character in UTF-8, so 127 characters stay under 255 bytes as a name but not
    // with ".part" added.
    const QString twoByte = QString(127, QChar(0xe8)); // "è" x 127 = 254 bytes
    // The suffix takes 5 bytes of the 255 allowed: a name of 250 bytes just fits and keeps its
    // plain form, one of 251 would make 256 and must be shortened. The last row has 63 characters
    // of 4 bytes, 252 in all, so it is shortened as well.
    const struct {
        const char* name;
        QString in;
        bool plain;
    } cases[] = {
        {"short", u"a.jpg"_s, true},
        {"250 bytes", QString(250, u'x'), true},
        {"251 bytes", QString(251, u'x'), false},
        {"255 bytes", QString(251, u'y') + u".jpg"_s, false},
        {"two-byte characters", twoByte, false},
        {"surrogate pairs", QString::fromUtf16(u"\U0001F4F1").repeated(63), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = StorePaths::workFileName(c.in);
        EXPECT_LE(work.toUtf8().size(), 255);
        EXPECT_TRUE(work.endsWith(u".part"_s)) << "every reader skips it";
        EXPECT_EQ(work == c.in + u".part"_s, c.plain);
        // Half a surrogate pair would turn into a replacement character in UTF-8 and not survive
        // the way back.
        EXPECT_EQ(QString::fromUtf8(work.toUtf8()), work) << "no character is cut in half";
        EXPECT_EQ(StorePaths::workFileName(c.in), work) << "the same name always gives the same work file";
        EXPECT_EQ(StorePaths::workFileFor(u"/store/P/"_s + c.in), u"/store/P/"_s + work);
    }
    // Both names are too long and differ only in length. Cutting alone would give them one work
    // file, so the shortened form must still depend on the whole name.
    EXPECT_NE(StorePaths::workFileName(QString(260, u'x')), StorePaths::workFileName(QString(261, u'x')));
}

TEST_F(StorePathsFiles, StoreFoldersAreRealFoldersAtEveryLevel)
{
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    make(u"Phone/X/file.txt"_s, "x");
    QDir().mkpath(path(u"Phone/X/real"_s));
    ASSERT_TRUE(QFile::link(outside, path(u"Phone/X/ldir"_s)));
    ASSERT_TRUE(QFile::link(outside, path(u"Linked"_s)));
    // real asks whether the folder is there now without a link on the way; creatable asks whether
    // a new folder may be made below it. Only the missing folder tells the two apart.
    const struct {
        const char* name;
        QString phoneFolder, relative;
        bool real, creatable;
    } cases[] = {
        {"the phone folder", path(u"Phone"_s), u""_s, true, true},
        {"a real subfolder", path(u"Phone"_s), u"X/real"_s, true, true},
        {"a link at a folder", path(u"Phone"_s), u"X/ldir"_s, false, false},
        {"below a link", path(u"Phone"_s), u"X/ldir/deeper"_s, false, false},
        {"a file as a folder", path(u"Phone"_s), u"X/file.txt"_s, false, false},
        {"a phone folder that is a link", path(u"Linked"_s), u""_s, false, false},
        {"a missing folder", path(u"Phone"_s), u"nowhere"_s, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This check has to come before the open below, which creates the missing folder and would
        // make it real.
        EXPECT_EQ(StorePaths::isRealStoreFolder(c.phoneFolder, c.relative), c.real);
        if (c.creatable) {
            EXPECT_TRUE(StorePaths::openStoreFolder(c.phoneFolder, c.relative + u"/new"_s, true).isOpen());
        } else {
            EXPECT_THROW(StorePaths::openStoreFolder(c.phoneFolder, c.relative + u"/new"_s, true),
                         Core::FileSystemError);
        }
    }
    EXPECT_TRUE(QDir(outside).isEmpty()) << "nothing was created through a link";
    // Both missing levels were created, not just the last one.
    EXPECT_TRUE(QFileInfo(path(u"Phone/nowhere/new"_s)).isDir());
}

TEST_F(StorePathsFiles, WhatsAppFilesAreNeverLinkedThroughALinkedFolder)
{
    const QString file = u"Databases/msgstore.db.crypt15"_s;
    // These copies have the size and time asked for below, so code that followed a link would find
    // a match. Each refusal is then due to the link and not to a missing source.
    make(u"outside/"_s + file, "db");
    make(u"outside/WhatsApp/2025-03-04 21.07/"_s + file, "db");
    make(u"R/Backup WhatsApp/WhatsApp/2025-03-04 21.07/"_s + file, "db");
    QDir().mkpath(path(u"P/Backup WhatsApp/WhatsApp"_s));
    QDir().mkpath(path(u"R/Backup WhatsApp/WhatsApp"_s));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"P/Backup WhatsApp/WhatsApp/2025-03-04 21.07"_s)));
    QDir().mkpath(path(u"Q"_s));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"Q/Backup WhatsApp"_s)));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"R/Backup WhatsApp/WhatsApp/2025-03-05 21.07"_s)));
    const struct {
        const char* name;
        QString target;
    } cases[] = {
        {"the other day is a link", u"P/Backup WhatsApp/WhatsApp/2025-03-05 21.07/"_s + file},
        {"the WhatsApp folder is a link", u"Q/Backup WhatsApp/WhatsApp/2025-03-05 21.07/"_s + file},
        {"the new day is a link", u"R/Backup WhatsApp/WhatsApp/2025-03-05 21.07/"_s + file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StorePaths::linkFromOtherVersion(path(c.target), 2, SOME_TIME));
    }
    // Following the link in Q would have created this day folder outside the store.
    EXPECT_FALSE(QFile::exists(path(u"outside/WhatsApp/2025-03-05 21.07"_s)));
    // In R the source is a real folder and the new day is the link. Following it would have
    // replaced the outside file with a hard link to the source, and the inodes would be equal.
    EXPECT_NE(inodeOf(path(u"outside/"_s + file)),
              inodeOf(path(u"R/Backup WhatsApp/WhatsApp/2025-03-04 21.07/"_s + file)));
}
