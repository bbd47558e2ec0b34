// The non-visual rules of the protected chat screens: relative ages, export file names.
#include "pc/qvchat/exportnaming.h"
#include "pc/qvchat/howlongago.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Qvchat::howLongAgo;

// Ages are cut down to whole units, not rounded: 3,599 s is still 59 minutes, and 45 days is one
// month. The rows sit on both sides of each change of unit. Months count as 30 days, so 364 days
// give 364 / 30 = 12 months, and the year takes over at 365.
TEST(HowLongAgo, WholeUnitsOfTheDuration)
{
    // A fixed "now" goes in as the second argument, so the results do not depend on the clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const struct {
        qint64 secondsAgo;
        QString text;
    } cases[] = {
        {-3'600, u"adesso"_s}, // ahead of now
        {59, u"adesso"_s},
        {60, u"1 min fa"_s},
        {3'599, u"59 min fa"_s},
        {3'600, u"1 h fa"_s},
        {86'399, u"23 h fa"_s},
        {86'400, u"1 giorno fa"_s},
        {2 * 86'400, u"2 gg fa"_s},
        {6 * 86'400 + 86'399, u"6 gg fa"_s},
        {7 * 86'400, u"1 settimana fa"_s},
        {10 * 86'400, u"1 settimana fa"_s},
        {14 * 86'400, u"2 settimane fa"_s},
        {29 * 86'400, u"4 settimane fa"_s},
        {30 * 86'400, u"1 mese fa"_s},
        {45 * 86'400, u"1 mese fa"_s},
        {60 * 86'400, u"2 mesi fa"_s},
        {364 * 86'400, u"12 mesi fa"_s},
        {365 * 86'400, u"1 anno fa"_s},
        {400 * 86'400, u"1 anno fa"_s},
        {730 * 86'400, u"2 anni fa"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(howLongAgo(now.addSecs(-c.secondsAgo), now), c.text);
    }
}

// Outer spaces go, and forbidden characters and line breaks become underscores; a name with
// nothing else left becomes "chat". The limit is 150 bytes of UTF-8, not characters: "ab" plus 60
// four-byte emoji is 242 bytes and is cut to 2 + 37 * 4 = 150, with no emoji split.
TEST(ExportNaming, SafeChatFileNames)
{
    const struct {
        QString name;
        QString safe;
    } cases[] = {
        {u"Famiglia"_s, u"Famiglia"_s},
        {u"  Anna Rossi "_s, u"Anna Rossi"_s},
        {u"a/b\\c:d*e?f\"g<h>i|j"_s, u"a_b_c_d_e_f_g_h_i_j"_s},
        {u"riga\nnuova"_s, u"riga_nuova"_s},
        {u"../su"_s, u".._su"_s},
        {u" /:* ?| "_s, u"chat"_s},
        {u""_s, u"chat"_s},
        {QString(200, u'a'), QString(150, u'a')},
        {u"ab"_s + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60),
         u"ab"_s + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(37)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Pc::Qvchat::safeChatFileName(c.name), c.safe);
    }
    // A dot parts hour and minutes because a colon is among the characters replaced above.
    EXPECT_EQ(Pc::Qvchat::exportStamp(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), u"2024-03-05 09.07"_s);
}

// freeExportFile is asked again after each file is written, since its answer depends on what the
// folder holds at that moment. Numbering starts at (2), as the plain name counts as the first.
TEST(ExportNaming, AnExportNeverReplacesAnother)
{
    QTemporaryDir dir;
    const QString base = u"Famiglia 2024-03-05 09.07"_s;
    EXPECT_EQ(Pc::Qvchat::freeExportFile(dir.path(), base), dir.filePath(base + u".qvchat"_s));
    TestSupport::writeFile(dir.filePath(base + u".qvchat"_s), "x");
    EXPECT_EQ(Pc::Qvchat::freeExportFile(dir.path(), base), dir.filePath(base + u" (2).qvchat"_s));
    // A report alone also holds the name: the new chat's report would replace it.
    TestSupport::writeFile(dir.filePath(base + u" (2) - report.txt"_s), "x");
    EXPECT_EQ(Pc::Qvchat::freeExportFile(dir.path(), base), dir.filePath(base + u" (3).qvchat"_s));
}
