/*
 * Checks the card of received files and the tiles in it: the count in the title, the limit on
 * tiles, and the picture or icon that each kind of file gets.
 */
#include "pc/ui/quicksend/receivedcard.h"

#include "core/translations.h"
#include "pc/ui/quicksend/receivedtile.h"
#include "tests/ui/uitestsupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::ReceivedFile;
using Pc::Ui::ReceivedCard;

namespace {

TEST(ReceivedCard, ShowsTheCountOfAllAndTheNewestThirtyTiles)
{
    Core::setLanguage(u"it"_s);
    QList<ReceivedFile> files;
    // Builds the list from newest to oldest, file31 down to file1, because the card takes the
    // order as given.
    for (int i = 31; i >= 1; --i)
        files.append({u"file%1.txt"_s.arg(i), 10, u"Pixel 8"_s, u"/r/file%1.txt"_s.arg(i)});
    ReceivedCard card;
    card.resize(760, 600);
    card.setFiles(files);
    card.show();
    UiTest::settle();

    EXPECT_TRUE(UiTest::visibleTexts(&card).contains(u"31 file ricevuti"_s));
    // The title counts 31 files but 30 tiles are made, so file1 is the one left out and file2 is
    // the last tile.
    ASSERT_EQ(card.tiles().size(), 30);
    EXPECT_TRUE(card.tiles().first()->toolTip().startsWith(u"file31.txt\n"_s));
    EXPECT_TRUE(card.tiles().last()->toolTip().startsWith(u"file2.txt\n"_s));
}

TEST(ReceivedCard, TilesShowPicturesOrTheIconOfTheirKind)
{
    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath(u"foto.png"_s)));
    const struct {
        const char* name;
        QString icon; // empty: the picture itself
    } cases[] = {
        {"foto.png", QString()},  {"rotta.jpg", u"draft"_s},      {"README", u"draft"_s},
        {"clip.mp4", u"movie"_s}, {"voce.opus", u"music_note"_s}, {"fattura.PDF", u"picture_as_pdf"_s},
    };
    // Only foto.png exists on disk: rotta.jpg cannot be loaded as a picture and falls back to the
    // generic icon, while the others are chosen by extension. "fattura.PDF" shows that upper case
    // makes no difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const Pc::Ui::ReceivedTile tile({name, 1, u"Pixel 8"_s, dir.filePath(name)});
        EXPECT_EQ(tile.iconName(), c.icon);
    }
}

} // namespace
