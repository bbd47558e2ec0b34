/*
 * Checks the tray menu's entries, tooltip and callbacks without a real notification area. The
 * language is set before the tray is built and changed while it lives, and the same tray must then
 * show the new texts.
 */
#include "pc/ui/traycontroller.h"

#include "core/translations.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TrayController, MenuEntriesInOrderRelabelledOnALanguageChange)
{
    Core::setLanguage(u"it"_s);
    int shown = 0, quits = 0;
    Pc::Ui::TrayController tray([&] { ++shown; }, [&] { ++quits; });
    tray.init(); // the offscreen platform has no notification area: the menu still works
    // Reads the menu afresh on each call, so it sees labels changed after init(). Separators come
    // out as "-" to keep the order comparable.
    auto texts = [&tray] {
        QStringList t;
        for (QAction* a : tray.menu()->actions())
            t.append(a->isSeparator() ? u"-"_s : a->text());
        return t;
    };
    EXPECT_EQ(texts(), (QStringList{u"Apri Vellmora+"_s, u"-"_s, u"Esci"_s}));
    EXPECT_EQ(tray.tooltip(), u"Vellmora+ – backup del telefono"_s);
    Core::setLanguage(u"de"_s);
    EXPECT_EQ(texts(), (QStringList{u"Vellmora+ öffnen"_s, u"-"_s, u"Beenden"_s}));
    EXPECT_EQ(tray.tooltip(), u"Vellmora+ – Telefon-Backup"_s);
    Core::setLanguage(u"it"_s);
    tray.menu()->actions().first()->trigger();
    tray.menu()->actions().last()->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(quits, 1);
}
