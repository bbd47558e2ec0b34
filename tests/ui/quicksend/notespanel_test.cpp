/*
 * Checks how a notes panel sends typed text and lists notes that went either way. The fixture
 * gives the panel a send action that records each text and answers with the failure value, where
 * empty means the note arrived. Tests type and click through sendTyped, then compare the recorded
 * texts, the field and the visible labels.
 */
#include "pc/ui/quicksend/notespanel.h"

#include "core/translations.h"
#include "tests/ui/cannedanswer.h"
#include "tests/ui/uitestsupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Ui::NotesPanel;

namespace {

class NotesPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::setLanguage(u"it"_s);
        panel.resize(600, 400);
        panel.setSendAction([this](QString text) {
            sent.append(text);
            return UiTest::cannedAnswer(failure);
        });
        panel.show();
        UiTest::settle();
    }
    void sendTyped(const QString& text)
    {
        panel.field()->setPlainText(text);
        panel.sendButton()->click();
        UiTest::settle();
    }

    NotesPanel panel{u"Manda al telefono"_s, {}};
    QStringList sent;
    std::optional<QString> failure;
};

// One call covers both effects of a success: the outer blanks and the line break are cut before
// sending, and the field is emptied.
TEST_F(NotesPanelTest, ANoteIsSentTrimmedAndTheFieldEmptied)
{
    sendTyped(u"  Passo alle otto \n"_s);
    EXPECT_EQ(sent, QStringList{u"Passo alle otto"_s});
    EXPECT_TRUE(panel.field()->toPlainText().isEmpty());
}

TEST_F(NotesPanelTest, BlanksOnlyAreNotSent)
{
    sendTyped(u" \n\t  "_s);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(NotesPanelTest, AFailedNoteKeepsItsTextAndShowsTheFailure)
{
    failure = u"La nota non è arrivata. Riprova; se succede ancora, riapri Vellmora+ sul telefono."_s;
    sendTyped(u"Il codice è 4711"_s);
    EXPECT_EQ(panel.field()->toPlainText(), u"Il codice è 4711"_s);
    EXPECT_TRUE(UiTest::visibleTexts(&panel).contains(*failure));

    // Clearing the failure makes the same note succeed, and the earlier message must then go away.
    failure.reset();
    sendTyped(u"Il codice è 4711"_s);
    EXPECT_FALSE(UiTest::visibleTexts(&panel).join(u'\n').contains(u"La nota non è arrivata"_s));
}

TEST_F(NotesPanelTest, WithoutASendActionTheButtonIsDisabled)
{
    panel.setSendAction({});
    EXPECT_FALSE(panel.sendButton()->isEnabled());
}

TEST_F(NotesPanelTest, NotesShowBothWaysNewestFirstAndTypedTextSurvives)
{
    panel.field()->setPlainText(u"bozza"_s);
    const QDateTime at(QDate(2025, 3, 5), QTime(18, 4));
    // The second note is 60 seconds older, so 18:04 becomes 18:03 and it has to come second.
    panel.setNotes(
        {{u"Ricevuta"_s, false, u"Pixel 8"_s, at}, {u"<b>Mandata</b>"_s, true, u"Pixel 8"_s, at.addSecs(-60)}});
    UiTest::settle();
    const QStringList texts = UiTest::visibleTexts(&panel);
    const auto from = texts.indexOf(u"Da Pixel 8 alle 18:04"_s);
    const auto to = texts.indexOf(u"Mandata a Pixel 8 alle 18:03"_s);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    EXPECT_LT(from, to);
    // The tags must be found literally in the label, and the format is checked too, because a
    // QLabel left on automatic detection would render them as bold.
    const auto* markup = UiTest::findByText<QLabel>(&panel, u"<b>Mandata</b>"_s);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->textFormat(), Qt::PlainText);
    // Showing new notes must not rebuild the field or drop a draft in it.
    EXPECT_EQ(panel.field()->toPlainText(), u"bozza"_s);
}

} // namespace
