/*
 * Checks which files of a backup can be duplicates at all, before any content is read. One test
 * puts single paths to the exclusion rule, the others run the whole walk on a temporary tree and
 * look at the size groups it returns.
 */
#include "pc/duplicates/candidatewalk.h"

#include "tests/pc/duplicates/duptree.h"

#include <filesystem>
#include <sys/stat.h>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pathsOf;

namespace {

TEST(CandidateWalk, LeavesOutTheStoreAndWhatsAppPlaces)
{
    // The false rows are near misses of the true ones. "App/" is left out at the top but
    // "DCIM/App/" is not, and ".part" counts as the ending of a name, not in its middle.
    const struct {
        QString path;
        bool leftOut;
    } cases[] = {
        {u"Backup WhatsApp/WhatsApp/2025-01-01 10.00/Databases/msgstore.db.crypt15"_s, true},
        {u"Messaggi chiamate rubrica/2025-01-01 10.00/sms.json"_s, true},
        {u"Duplicati rimossi/DCIM/a.jpg"_s, true},
        {u"App/com.example/12/base.apk"_s, true},
        {u".vellmora-indice.jsonl"_s, true},
        {u".vellmora-indice.jsonl.tmp"_s, true},
        {u"DCIM/a.jpg.part"_s, true},
        {u"Android/media/com.whatsapp/WhatsApp/Media/a.jpg"_s, true},
        {u"Android/media/com.whatsapp.w4b/WhatsApp Business/Media/a.jpg"_s, true},
        {u"Android/media/com.other/a.jpg"_s, false},
        {u"Apps/a.apk"_s, false},
        {u"DCIM/App/a.jpg"_s, false},
        {u"DCIM/.vellmora-x"_s, false},
        {u"DCIM/a.part.jpg"_s, false},
        {u"Documents/Backup WhatsApp/a.txt"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isLeftOutOfSearch(c.path), c.leftOut);
    }
}

TEST(CandidateWalk, KeepsOnlyOrdinaryFilesThatShareTheirSize)
{
    DupTest::Tree t;
    const QByteArray ten = "0123456789";
    t.write(u"DCIM/Camera/a.jpg"_s, ten);
    t.write(u"Pictures/b.jpg"_s, ten);
    t.write(u"Pictures/unique.jpg"_s, "only one of this size");
    t.write(u"Backup WhatsApp/WhatsApp/x/msgstore.db.crypt15"_s, ten);
    t.write(u"Android/media/com.whatsapp.w4b/Media/c.jpg"_s, ten);
    t.write(u"Download/d.jpg.part"_s, ten);
    t.write(u".vellmora-indice.jsonl"_s, ten);
    t.write(u"empty1"_s, {});
    t.write(u"empty2"_s, {});
    t.write(u"Documents/e.txt"_s, "abc");
    t.write(u"Documents/f.txt"_s, "xyz");
    // If links were followed, link.jpg would join the ten-byte group and b.jpg would turn up again
    // through linkdir.
    std::filesystem::create_symlink(t.abs(u"Pictures/b.jpg"_s).toStdString(), t.abs(u"link.jpg"_s).toStdString());
    std::filesystem::create_directory_symlink(t.abs(u"Pictures"_s).toStdString(), t.abs(u"linkdir"_s).toStdString());
    // A pipe is not an ordinary file, and opening one to read can block until someone writes to
    // it.
    ASSERT_EQ(::mkfifo(t.abs(u"Documents/pipe"_s).toLocal8Bit().constData(), 0600), 0);

    const QList<SizeGroup> groups = sizeGroupsOf(t.root());
    // Seven regular files hold ten bytes, but five of them lie in excluded places or carry
    // excluded names. The two empty files share their size and still form no group, and unique.jpg
    // has no partner.
    ASSERT_EQ(groups.size(), 2);
    // The group with the larger size comes first.
    EXPECT_EQ(groups[0].size, 10);
    EXPECT_EQ(groups[1].size, 3);
    QList<QStringList> paths;
    // Wrapped in a DupGroup just so that pathsOf() can list the paths.
    for (const SizeGroup& g : groups)
        paths.append(pathsOf(DupGroup{g.files}));
    EXPECT_EQ(paths, (QList<QStringList>{{u"DCIM/Camera/a.jpg"_s, u"Pictures/b.jpg"_s},
                                         {u"Documents/e.txt"_s, u"Documents/f.txt"_s}}));
    EXPECT_EQ(groups[0].files[0].modified, QFileInfo(t.abs(u"DCIM/Camera/a.jpg"_s)).lastModified());
}

TEST(CandidateWalk, MissingFolderHasNoCandidates)
{
    DupTest::Tree t;
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(sizeGroupsOf(t.abs(u"absent"_s)).isEmpty());
}

} // namespace
