// Screenshots of the chat thread and the period picker (saved when VELLMORA_SCREENSHOT_DIR is set).
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/rangecalendar.h"
#include "tests/ui/chatthread/chatthreadtestdata.h"

#include <QFile>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ChatThreadTest;

TEST(ChatThreadShots, GroupChatWithSearchPictureAndMedia)
{
    QTemporaryDir dir;
    QImage photo(1200, 900, QImage::Format_RGB32);
    {
        // The painter has to end before the image is saved, hence the inner block.
        QPainter p(&photo);
        QLinearGradient g(0, 0, 1200, 900);
        g.setColorAt(0, QColor(255, 183, 77));
        g.setColorAt(1, QColor(66, 133, 244));
        p.fillRect(photo.rect(), g);
    }
    const QString photoPath = dir.filePath(u"IMG-20240305-WA0003.JPG"_s);
    ASSERT_TRUE(photo.save(photoPath));
    const QString video = dir.filePath(u"VID-20240305-WA0001.mp4"_s);
    {
        // Closed at the end of the block, so the file is complete before the thread looks at it.
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The voice file is never written, so its bubble shows the "not yet copied" state. The tags in
    // a name and in a text let the picture show whether they appear literally.
    auto t = shown(messages({
                       {u"Ciao a tutti! Domani si parte per la gita?"_s, false, u"Giulia Bianchi"_s},
                       {u"Sì, partenza alle 8 dalla stazione. Portate la merenda."_s, true},
                       {u""_s, false, u"Marco"_s, 2, dir.filePath(u"PTT-20240305-WA0002.opus"_s)},
                       {u"Ecco la foto della gita dell'anno scorso"_s, false, u"Anna <b>Rossi</b>"_s, 1, photoPath},
                       {u""_s, true, {}, 3, video},
                       {u"Che bella gita! La rifacciamo uguale, stessa gita e stesso posto."_s, false,
                        u"Giulia Bianchi"_s},
                       {u"<b>Non</b> dimenticate gli ombrelli"_s, false, u"Marco"_s},
                   }),
                   true, {620, 860});
    // Counted from the newest message, "gita" is in positions 1, 3 and 6; position 3 is the one
    // with the photo.
    t->searchField()->setText(u"gita"_s);
    // Found by its Italian tooltip, so the test depends on the interface language.
    auto* older = UiTest::findVisibleWhere<QToolButton>(t.get(), [](const QToolButton* b) {
        return b->toolTip() == u"Risultato precedente (più vecchio)"_s;
    });
    ASSERT_NE(older, nullptr);
    older->click();
    // Without this wait the screenshot could be taken before the photo is loaded.
    ASSERT_TRUE(waitUntil([&] { return t->list()->bubble(3).showsThumbnail(); }));
    EXPECT_EQ(t->current(), 1);
    UiTest::shoot(t.get(), u"chat-gruppo-ricerca"_s);
}

TEST(ChatThreadShots, RangeDialogWithARange)
{
    // Nothing is clicked: the status line must follow from the range given here, both ends
    // included.
    Pc::Ui::RangeCalendar dialog(Pc::Ui::DateRange{QDate(2024, 3, 5), QDate(2024, 3, 12)});
    dialog.show();
    UiTest::shoot(&dialog, u"dialogo-periodo"_s);
    // Checked on every run, even when no screenshot is saved.
    EXPECT_EQ(dialog.status(), u"Dal 05/03/2024 al 12/03/2024"_s);
}
