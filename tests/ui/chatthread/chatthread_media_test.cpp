/*
 * Shows chat threads whose messages carry media and checks the label or thumbnail, what a click
 * opens and what is said when opening fails. The fixture writes real files to a temporary folder,
 * and its click() swaps the thread's opener for one that records paths. The last test keeps the
 * thread's own opener, since its failure note is what it checks.
 */
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/ui/chatthread/chatthread.h"

#include "core/translations.h"
#include "tests/ui/chatthread/chatthreadtestdata.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ChatThreadTest;

namespace {

// Each test gets its own instance and so its own folder: file names cannot clash between tests,
// and a path that was never written is sure to be missing.
class ChatThreadMedia : public ::testing::Test {
protected:
    // The format is passed explicitly, so the name can have any extension. The default size is
    // 4:3, which the thumbnail test relies on.
    QString picture(const QString& name, QSize size = {800, 600})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    // The default bytes are no real video or document; they do where only the file's presence
    // counts.
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Clicks the bubble's opening part, or its middle when nothing opens; returns what was opened.
    QStringList click(Pc::Ui::ChatThread& t, int position)
    {
        QStringList opened;
        t.setFileOpener([&opened](const QString& path) { opened.append(path); });
        // Geometry is read only after this, since the click is aimed with it.
        UiTest::settle();
        const QRect at = t.list()->bubbleRect(position);
        EXPECT_TRUE(at.isValid());
        const QRect part = t.list()->bubble(position).openRect();
        // bubbleRect() is in viewport coordinates and openRect() is relative to the bubble, hence
        // the sum.
        const QPoint target = part.isEmpty() ? at.center() : at.topLeft() + part.center();
        QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, {}, target);
        // Returned without waiting: the opener has to be called during the click itself.
        return opened;
    }

    // Removed with the fixture, after the thread built in the test body is gone.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ChatThreadMedia, LabelsSuffixesAndWhatOpens)
{
    const QString video = file(u"VID-1.mp4"_s);
    const QString document = file(u"contratto.pdf"_s);
    // Only a path, never written: this gives the "not yet copied" suffix, while a message without
    // any path gets the bare label.
    const QString missingVoice = dir.filePath(u"PTT-1.opus"_s);
    struct Case {
        const char* name;
        QString language;
        Msg message;
        QString line; // the media line
        bool opens;
    } cases[] = {
        {"voice not on the PC",
         u"it"_s,
         {u""_s, false, {}, 2, missingVoice},
         u"🎤 Messaggio vocale  · non ancora copiata sul PC"_s,
         false},
        {"voice not on the PC, English",
         u"en"_s,
         {u""_s, false, {}, 2, missingVoice},
         u"🎤 Voice message  · not yet copied to the PC"_s,
         false},
        {"no media path", u"it"_s, {u""_s, false, {}, 2}, u"🎤 Messaggio vocale"_s, false},
        {"video on the PC", u"it"_s, {u""_s, false, {}, 3, video}, u"🎬 Video  (apri)"_s, true},
        {"video on the PC, English keeps the Italian suffix",
         u"en"_s,
         {u""_s, false, {}, 3, video},
         u"🎬 Video  (apri)"_s,
         true},
        {"document on the PC: its folder opens, and the line says so",
         u"it"_s,
         {u""_s, false, {}, 9, document},
         u"📄 Documento  (apri la cartella)"_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the thread is built, so that its labels are made in this language.
        Core::setLanguage(c.language);
        auto t = shown(messages({c.message}), false);
        const QStringList lines = t->list()->bubble(0).lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), c.line);
        // The recording opener gets the file's own path even for the document, whose label speaks
        // of the folder; fileToOpen(), tested below, makes that choice. The path is dereferenced
        // only when something opens, as one case has none.
        EXPECT_EQ(click(*t, 0), c.opens ? QStringList{*c.message.media} : QStringList{});
    }
    // The language is global to the process, and the other tests here expect Italian texts.
    Core::setLanguage(u"it"_s);
}

TEST_F(ChatThreadMedia, ExistingPictureShowsAThumbnailThatOpensTheFile)
{
    const QString upper = picture(u"IMG-20240305-WA0001.JPG"_s);
    auto t = shown(messages({{u"guarda"_s, false, {}, 1, upper}}), false);
    // The thumbnail is not there at once, so the test waits for it and lets the layout settle
    // before measuring. The upper-case extension must count as a picture too.
    ASSERT_TRUE(waitUntil([&] { return t->list()->bubble(0).showsThumbnail(); }));
    UiTest::settle();
    const Pc::Ui::Bubble& b = t->list()->bubble(0);
    EXPECT_EQ(b.openRect().width(), Pc::Ui::Bubble::THUMB_WIDTH);
    EXPECT_EQ(b.openRect().height(), Pc::Ui::Bubble::THUMB_WIDTH * 3 / 4); // 800x600 keeps its shape
    // The thumbnail takes the place of the label: only the caption and the date remain as text.
    EXPECT_EQ(b.lines(), (QStringList{u"guarda"_s, u"05/03/2024 09:07"_s}));
    EXPECT_EQ(click(*t, 0), QStringList{upper});
}

TEST_F(ChatThreadMedia, UndecodablePictureShowsItsLabelInstead)
{
    const QString broken = file(u"IMG-rotta.jpg"_s, "not a picture at all");
    auto t = shown(messages({{u""_s, false, {}, 1, broken}}), false);
    // The label comes once decoding has failed. It has no "not yet copied" suffix because the file
    // exists, yet a click must open nothing.
    ASSERT_TRUE(waitUntil([&] { return t->list()->bubble(0).lines().first() == u"📷 Foto"_s; }));
    EXPECT_FALSE(t->list()->bubble(0).showsThumbnail());
    EXPECT_EQ(click(*t, 0), QStringList{});
}

TEST_F(ChatThreadMedia, MissingPictureIsALabelNotAThumbnail)
{
    auto t = shown(messages({{u""_s, false, {}, 1, dir.filePath(u"assente.png"_s)}}), false);
    // No waiting here: a missing file must show its label from the start.
    const Pc::Ui::Bubble& b = t->list()->bubble(0);
    EXPECT_FALSE(b.showsThumbnail());
    EXPECT_EQ(b.lines().first(), u"📷 Foto  · non ancora copiata sul PC"_s);
}

TEST(ChatThreadOpening, PassiveMediaOpensItselfAnythingElseOnlyItsFolder)
{
    // Only the path decides, as none of these files exist. The last extension counts, so
    // "script.jpg.bat" is no picture, and even a PDF leads to its folder.
    const std::pair<QString, QString> cases[] = {
        {u"/b/Media/IMG-1.JPG"_s, u"/b/Media/IMG-1.JPG"_s},
        {u"/b/Media/VID-1.mp4"_s, u"/b/Media/VID-1.mp4"_s},
        {u"/b/Media/PTT-1.opus"_s, u"/b/Media/PTT-1.opus"_s},
        {u"/b/Media/Documents/fattura.exe"_s, u"/b/Media/Documents"_s},
        {u"/b/Media/Documents/script.jpg.bat"_s, u"/b/Media/Documents"_s},
        {u"/b/Media/Documents/nota.pdf"_s, u"/b/Media/Documents"_s},
    };
    for (const auto& [file, opened] : cases)
        EXPECT_EQ(Pc::Ui::fileToOpen(file), opened) << file.toStdString();
}

// The thread's own opener: a file that does not open says so in the window, at the click,
// with the reason (gone since it was shown; the offscreen desktop has no program for it).
TEST_F(ChatThreadMedia, AFileThatDoesNotOpenSaysWhyWhereItWasClicked)
{
    const QString video = file(u"VID-2.mp4"_s);
    auto t = shown(messages({{u""_s, false, {}, 3, video}}), false);
    UiTest::settle();
    // Not the fixture's click(), which would replace the opener under test.
    const auto clickOpen = [&] {
        const QRect at = t->list()->bubbleRect(0);
        const QPoint target = at.topLeft() + t->list()->bubble(0).openRect().center();
        QTest::mouseClick(t->list()->viewport(), Qt::LeftButton, {}, target);
        return target;
    };
    // Looked up afresh each time; a note that exists but is hidden counts as none.
    const auto note = [&]() -> QWidget* {
        auto* n = t->window()->findChild<QWidget*>(u"openFailureNote"_s);
        return n && UiTest::reallyVisible(n) ? n : nullptr;
    };
    const QPoint clicked = clickOpen();
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(UiTest::visibleTexts(note()),
              QStringList{u"Non riesco ad aprire %1: il sistema non ha un programma che lo apra."_s.arg(
                  QDir::toNativeSeparators(video))});
    // At the click: below it, or just above when the window ends there.
    const QPoint inWindow = t->list()->viewport()->mapTo(t->window(), clicked);
    // The note's rectangle grown by its own size on every side. A 200x40 note at (100, 300)
    // accepts clicks with x from -100 to 500 and y from 260 to 380.
    const QRect near = note()->geometry().adjusted(-note()->width(), -note()->height(), note()->width(),
                                                   note()->height());
    EXPECT_TRUE(near.contains(inWindow));
    EXPECT_TRUE(t->window()->rect().contains(note()->geometry()));

    // The bubble was drawn while the file existed, so it can still be clicked. The second click
    // must replace the first reason, not add to it.
    ASSERT_TRUE(QFile::remove(video));
    clickOpen();
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(UiTest::visibleTexts(note()),
              QStringList{
                  u"Non riesco ad aprire %1: non c'è più (forse è stato spostato o cancellato, o il disco è scollegato)."_s
                      .arg(QDir::toNativeSeparators(video))});
}
