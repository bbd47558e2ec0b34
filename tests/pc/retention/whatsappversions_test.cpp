/*
 * Checks which label folders labelDirs finds under phone/"Backup WhatsApp", for one phone or for
 * the whole store. Only the folder structure matters here; the versions are created to bring their
 * parent folders into being.
 */
#include "pc/retention/whatsappversions.h"

#include "tests/pc/retention/retentiontestsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Retention;

TEST(WhatsAppVersions, LabelDirsListsTheLabelsOfOneOrEveryPhone)
{
    QTemporaryDir root;
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s);
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp Business"_s, u"2025-03-05 14.30"_s);
    RetentionTest::makeVersion(root.path(), u"Galaxy"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s);
    // A phone folder without WhatsApp backups and a loose file in the root must both be passed
    // over.
    QDir(root.path()).mkpath(u"Senza WhatsApp/Foto"_s);
    TestSupport::writeFile(root.path() + u"/file.txt"_s, "x");

    QStringList all = labelDirs(root.path());
    all.sort();
    EXPECT_EQ(all, (QStringList{root.path() + u"/Galaxy/Backup WhatsApp/WhatsApp"_s,
                                root.path() + u"/Pixel/Backup WhatsApp/WhatsApp"_s,
                                root.path() + u"/Pixel/Backup WhatsApp/WhatsApp Business"_s}));
    EXPECT_EQ(labelDirs(root.path(), u"Galaxy"_s), QStringList{root.path() + u"/Galaxy/Backup WhatsApp/WhatsApp"_s});
    // The phone name must match in case too, even on a file system that would open the folder
    // under either spelling.
    EXPECT_TRUE(labelDirs(root.path(), u"galaxy"_s).isEmpty());
    EXPECT_TRUE(labelDirs(root.path() + u"/manca"_s).isEmpty());
}

TEST(WhatsAppVersions, LabelDirsDoesNotFollowLinks)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    RetentionTest::makeVersion(elsewhere.path(), u"Altro"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s);
    // The link leads to a complete phone folder, so following it would produce one label; the root
    // holds nothing else.
    ASSERT_TRUE(QFile::link(elsewhere.path() + u"/Altro"_s, root.path() + u"/Collegato"_s));
    EXPECT_TRUE(labelDirs(root.path()).isEmpty());
}
