/*
 * Checks that deleting a backup has to be confirmed by typing one exact word, and that a dialog
 * already open follows a change of language.
 */
#include "pc/ui/deletebackupdialog.h"

#include "core/translations.h"
#include "tests/ui/uitestsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DeleteBackupDialog, DeleteIsEnabledOnlyForTheExactWord)
{
    Pc::Ui::DeleteBackupDialog dialog(u"Oggi alle 12:00"_s);
    // Small letters and a space on either side all keep the button disabled, so the text is
    // neither trimmed nor compared without regard to case.
    const std::pair<QString, bool> cases[] = {{u""_s, false},
                                              {u"elimina"_s, false},
                                              {u"ELIMINA "_s, false},
                                              {u" ELIMINA"_s, false},
                                              {u"ELIMINA"_s, true}};
    for (const auto& [typed, enabled] : cases) {
        SCOPED_TRACE(typed.toStdString());
        dialog.field()->setText(typed);
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), enabled);
    }
}

TEST(DeleteBackupDialog, AnOpenDialogIsRelabelledOnALanguageChange)
{
    Core::setLanguage(u"it"_s);
    Pc::Ui::DeleteBackupDialog dialog(u"Oggi alle 12:00"_s);
    dialog.show();
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(&dialog).contains(u"Eliminare il backup di WhatsApp di Oggi alle 12:00?"_s));
    UiTest::shoot(&dialog, u"dialogo-elimina"_s);
    Core::setLanguage(u"fr"_s);
    // Read without settling, so the labels must change within the call. The backup's description
    // was given as ready text and stays in Italian inside the French question.
    const QStringList texts = UiTest::visibleTexts(&dialog);
    EXPECT_TRUE(texts.contains(u"Supprimer la sauvegarde WhatsApp de Oggi alle 12:00 ?"_s));
    EXPECT_TRUE(texts.contains(u"Annuler"_s));
    // Later tests look for Italian texts.
    Core::setLanguage(u"it"_s);
}
