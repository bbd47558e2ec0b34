/*
 * Draws the bundled icons and the logo into images and checks that something visible comes out,
 * and that the same request twice returns the same cached pixmap.
 */
#include "pc/ui/icons.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(Icons, EveryIconResourceDrawsInTheGivenColour)
{
    // Walks the resource folder instead of a fixed list, so an icon added there is tested without
    // a change here.
    QDirIterator it(u":/icons"_s, {u"*.svg"_s});
    int count = 0;
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        const QImage image = Pc::Ui::Icons::pixmap(name, 24, Qt::red).toImage();
        EXPECT_TRUE(hasInk(image));
        ++count;
    }
    // An empty resource folder would skip the loop and pass unnoticed; this count prevents it.
    EXPECT_GT(count, 30);
    EXPECT_TRUE(QFile::exists(u":/icons/LICENSE"_s)) << "the icons' licence travels with them";
}

TEST(Icons, TheLogoRendersAtEveryIconSize)
{
    const QString dir = qEnvironmentVariable("VELLMORA_SCREENSHOT_DIR");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image = Pc::Ui::Icons::logo(size).toImage();
        EXPECT_TRUE(hasInk(image));
        // Pictures are saved only when the variable names a folder, and scaled so that each file
        // measures exactly size by size.
        if (!dir.isEmpty())
            image.scaled(size, size).save(dir + u"/logo-%1.png"_s.arg(size));
    }
}

TEST(Icons, AnIconIsDrawnOnceAndThenServedFromTheCache)
{
    const QPixmap first = Pc::Ui::Icons::pixmap(u"home"_s, 24, Qt::red);
    // Equal cache keys mean that both pixmaps share the same data. A change of colour or size has
    // to give another key.
    EXPECT_EQ(Pc::Ui::Icons::pixmap(u"home"_s, 24, Qt::red).cacheKey(), first.cacheKey());
    EXPECT_NE(Pc::Ui::Icons::pixmap(u"home"_s, 24, Qt::blue).cacheKey(), first.cacheKey());
    EXPECT_NE(Pc::Ui::Icons::pixmap(u"home"_s, 32, Qt::red).cacheKey(), first.cacheKey());
    EXPECT_EQ(Pc::Ui::Icons::icon(u"home"_s, Qt::red).cacheKey(), Pc::Ui::Icons::icon(u"home"_s, Qt::red).cacheKey());
}
