/*
 * Checks the helpers behind the quick-send screen: which paths can be sent, how a transfer is
 * worded and how often its progress is redrawn, and how received files and notes are shown. The
 * label made from the sendable items is what the progress and result lines take in, so the tests
 * follow that path. Expected texts are Italian, and the fixture sets that language before each
 * test.
 */
#include "pc/screens/quicksendtexts.h"

#include "core/format.h"
#include "core/translations.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Screens;
using Core::Transfer::SendItem;

namespace {

// GoogleTest builds a new fixture for each test, so the files of one test are not there in the
// next.
class QuickSendTexts : public ::testing::Test {
protected:
    void SetUp() override { Core::setLanguage(u"it"_s); }
    QString make(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        TestSupport::writeFile(path, "x");
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(QuickSendTexts, FoldersAreLeftOutAndTheLabelCountsWhatIsSent)
{
    const QString folder = m_dir.filePath(u"vacanze"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is not empty, so the empty result below shows that its contents are not picked up
    // in its place.
    make(u"vacanze/dentro.jpg"_s);
    const QString a = make(u"a.pdf"_s);
    const QString b = make(u"b.txt"_s);

    EXPECT_TRUE(sendableItems({folder}).isEmpty());
    EXPECT_TRUE(sendableItems({m_dir.filePath(u"manca.txt"_s)}).isEmpty());
    // The folder stands between the two files to show that dropping it keeps the order of the
    // rest.
    const auto items = sendableItems({a, folder, b});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, u"a.pdf"_s);
    EXPECT_EQ(items[1].name, u"b.txt"_s);
    EXPECT_EQ(sendLabel(items), u"2 file"_s);
    EXPECT_EQ(foldersRefusedText(), u"Per ora si possono inviare solo file, non cartelle intere."_s);
}

TEST_F(QuickSendTexts, OneFileIsNamedInTheProgressAndResultLines)
{
    // A single file gives its name in quotes instead of a count; the lines below insert the label
    // as it is and add no quotes.
    const QString label = sendLabel({SendItem::fromPath(make(u"foto.jpg"_s))});
    EXPECT_EQ(label, u"\"foto.jpg\""_s);
    EXPECT_EQ(sendProgressLine(label, 0.4), u"Invio di \"foto.jpg\"… 40%"_s);
    // Without a fraction yet, the line shows 0% rather than leaving the number out.
    EXPECT_EQ(sendProgressLine(label, std::nullopt), u"Invio di \"foto.jpg\"… 0%"_s);
    EXPECT_EQ(sendResultLine(label, u"Pixel 8"_s), u"\"foto.jpg\" arrivati su Pixel 8."_s);
}

TEST_F(QuickSendTexts, ProgressIsRedrawnInSteps)
{
    EXPECT_EQ(sendFraction(0, 0), 1.0); // zero-byte files are done at once
    EXPECT_EQ(sendFraction(40, 100), 0.4);
    // The step is about one percentage point: from 0.40, 0.405 is half a point and is skipped,
    // 0.4101 is just over one and is drawn. The end is drawn even when the step is smaller, as
    // from 0.995 to 1.0, or the bar would stop short. With nothing shown yet, even 0.001 is drawn.
    const struct {
        const char* name;
        std::optional<double> shown;
        double fraction;
        bool redraw;
    } cases[] = {
        {"first report", std::nullopt, 0.001, true},
        {"below the step", 0.40, 0.405, false},
        {"one step on", 0.40, 0.4101, true},
        {"the end", 0.995, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progressWorthShowing(c.shown, c.fraction), c.redraw);
    }
}

TEST_F(QuickSendTexts, ReceivedFilesGetTheIconOfTheirKind)
{
    // The kind comes from what follows the last dot, in either case: "archivio.tar.gz" counts as
    // gz. A name ending in a dot or without one has no extension, so "jpg" alone is not a picture.
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"IMG_1.JPG", FileKind::Picture}, {"a.webp", FileKind::Picture},  {"clip.MOV", FileKind::Video},
        {"v.3gp", FileKind::Video},       {"voce.opus", FileKind::Audio}, {"brano.flac", FileKind::Audio},
        {"fattura.pdf", FileKind::Pdf},   {"README", FileKind::Other},    {"archivio.tar.gz", FileKind::Other},
        {"punto.", FileKind::Other},      {"jpg", FileKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileKindOf(QString::fromUtf8(c.name)), c.kind);
    }
    EXPECT_EQ(fileKindIcon(FileKind::Other), u"draft"_s);
}

TEST_F(QuickSendTexts, ReceivedCountTooltipAndNoteHeadings)
{
    EXPECT_EQ(receivedCountLine(31), u"31 file ricevuti"_s);
    const Core::Transfer::ReceivedFile file{u"a.jpg"_s, 2048, u"Pixel 8"_s, u"/r/a.jpg"_s};
    // The size goes through the same formatter as the code, so this test does not fix how sizes
    // are written.
    EXPECT_EQ(receivedTileToolTip(file), u"a.jpg\n"_s + Core::formatBytes(2048) + u" · da Pixel 8\nClic per aprire"_s);
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 5));
    // The flag gives the direction: true for a note sent to the phone, false for one that came
    // from it.
    EXPECT_EQ(noteHeading({u"ciao"_s, true, u"Pixel 8"_s, at}), u"Mandata a Pixel 8 alle 09:05"_s);
    EXPECT_EQ(noteHeading({u"ciao"_s, false, u"Pixel 8"_s, at}), u"Da Pixel 8 alle 09:05"_s);
}

TEST_F(QuickSendTexts, TheTwentyFirstNotePushesOutTheOldest)
{
    // New notes go to the front. After 21 additions the list runs from "21" down to "2", which is
    // 20 notes, and "1" has dropped off the end.
    QList<Pc::SharedNote> notes;
    for (int i = 1; i <= 21; ++i)
        Pc::addNote(notes, {QString::number(i), i % 2 == 0, u"Pixel 8"_s, QDateTime::currentDateTime()});
    ASSERT_EQ(notes.size(), Pc::MAX_NOTES);
    EXPECT_EQ(notes.first().text, u"21"_s);
    EXPECT_EQ(notes.last().text, u"2"_s);
}

} // namespace
