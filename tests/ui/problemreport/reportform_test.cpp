/*
 * Drives a problem report form through its own field and button, then checks the description its
 * send callback receives and the texts the user sees afterwards. The fixture's callback records
 * each description and answers with the shared failure value, so a test sets that value before
 * pressing to choose the outcome: empty for success, a text alone, or a text with a file path. The
 * last two tests take pictures, one of the form alone and one of the home window showing the form
 * in its settings.
 */
#include "pc/ui/problemreport/reportform.h"

#include "core/translations.h"
#include "pc/ui/pchome.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/cannedanswer.h"
#include "tests/ui/uitestsupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Ui::ReportForm;

namespace {

class ReportFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts are Italian, so the language has to be set before the form is built
        // with its labels.
        Core::setLanguage(u"it"_s);
        form = std::make_unique<ReportForm>(
            [this](QString description) {
                descriptions.append(description);
                // Reads failure when the button is pressed, not when the form is built, so a test
                // can still choose the answer after SetUp.
                return UiTest::cannedAnswer(failure);
            },
            u"Qualcosa non va? Scrivi cosa è successo."_s, u"Prepara l'email"_s, u"Non si è aperta l'email?"_s);
        form->resize(700, form->sizeHint().height());
        form->show();
        UiTest::settle();
    }
    void press()
    {
        form->submitButton()->click();
        UiTest::settle();
    }

    std::unique_ptr<ReportForm> form;
    QStringList descriptions;
    std::optional<Pc::Report::ReportProblem> failure;
};

TEST_F(ReportFormTest, AnEmptyDescriptionGoesAsNotWrittenAndSuccessShowsTheHint)
{
    // Three blanks count as no description: the callback gets "(non scritto)" in place of an empty
    // text.
    form->field()->setPlainText(u"   "_s);
    press();
    EXPECT_EQ(descriptions, QStringList{u"(non scritto)"_s});
    const QStringList texts = UiTest::visibleTexts(form.get());
    EXPECT_TRUE(texts.contains(u"Controlla l'email che si è aperta e premi Invia. Grazie!"_s));
    EXPECT_TRUE(texts.contains(u"Non si è aperta l'email?"_s));
    EXPECT_TRUE(form->submitButton()->isEnabled());
}

TEST_F(ReportFormTest, AFailureIsShownAndTheFieldKeepsItsText)
{
    // The empty second value means there is no file, which is why the folder button has to stay
    // hidden below.
    failure = Pc::Report::ReportProblem{
        u"Non riesco a preparare l'email. Scrivi a aiuto@esempio.it descrivendo il problema."_s, {}};
    form->field()->setPlainText(u" Si blocca al 40% "_s);
    press();
    EXPECT_EQ(descriptions, QStringList{u"Si blocca al 40%"_s});
    // Trimming applies to the copy handed to the callback; the field keeps its outer blanks, so a
    // retry starts from what the user typed.
    EXPECT_EQ(form->field()->toPlainText(), u" Si blocca al 40% "_s);
    const QStringList texts = UiTest::visibleTexts(form.get());
    EXPECT_TRUE(texts.contains(failure->text));
    EXPECT_FALSE(texts.contains(u"Controlla l'email che si è aperta e premi Invia. Grazie!"_s));
    EXPECT_FALSE(UiTest::reallyVisible(form->openFolderButton())) << "no file to show";
}

TEST_F(ReportFormTest, AReadyFileWithoutAMailProgramOffersItsFolder)
{
    // No file is created at this path: having a path in the answer is enough for the folder button
    // to appear.
    failure = Pc::Report::ReportProblem{u"Il file è pronto."_s, u"/tmp/Vellmora-segnalazione-2025-03-05-1804.txt"_s};
    press();
    EXPECT_TRUE(UiTest::visibleTexts(form.get()).contains(u"Il file è pronto."_s));
    EXPECT_TRUE(UiTest::reallyVisible(form->openFolderButton()));
    EXPECT_EQ(form->openFolderButton()->text(), u"Apri la cartella del file"_s);
}

class ProblemReportShots : public ReportFormTest {};

TEST_F(ProblemReportShots, TheFormBeforeAndAfterASend)
{
    UiTest::shoot(form.get(), u"problemreport-form"_s);
    form->field()->setPlainText(u"Il backup si ferma al 40% con il messaggio \"disco pieno\"."_s);
    press();
    UiTest::shoot(form.get(), u"problemreport-sent"_s);
}

TEST_F(ProblemReportShots, TheFormInTheSettingsAssistanceSection)
{
    ScreenFixture f;
    f.start();
    Pc::Ui::PcHome home(*f.controller, [](bool) {});
    home.resize(1120, 900);
    home.show();
    // goTo returns a task, so it is run to its end before the jump to a section that lies inside
    // Settings.
    QCoro::waitFor(home.navigation().goTo(Pc::Screens::Section::Settings));
    home.navigation().jumpToSettings(Pc::Screens::SettingsSection::Assistance);
    home.redraw();
    UiTest::settle();
    const auto* shown = UiTest::findVisible<ReportForm>(&home);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(UiTest::visibleTexts(shown).contains(u"Prepara l'email"_s));
    UiTest::shoot(&home, u"problemreport-settings"_s);
}

} // namespace
