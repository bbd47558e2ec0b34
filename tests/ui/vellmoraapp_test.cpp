// The real desktop program's root on the offscreen platform, with the notification area's
// availability substituted: the icon appears once a notification area appears; without one,
// closing the window ends the program, and the window has an exit of its own; the start at
// log-on is asked at the first start.
#include "pc/ui/vellmoraapp.h"

#include "core/async.h"
#include "core/appdatadir.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/homenavigation.h"
#include "pc/ui/mainwindow.h"
#include "pc/ui/pchome.h"
#include "pc/ui/traycontroller.h"
#include "core/jsonutil.h"
#include "core/transfer/storeverify.h"
#include "tests/core/transfer/storefixture.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitestsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Ui::VellmoraApp;

namespace {

class DesktopRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::setLanguage(u"it"_s);
        m_oldData = qgetenv("VELLMORA_DATA_DIR");
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        m_logFrom = TestSupport::logLength();
    }
    void TearDown() override
    {
        app.reset();
        qputenv("VELLMORA_DATA_DIR", m_oldData);
        Core::resetAppDataDirForTests();
    }
    // Starts the root as the desktop program does and waits until its controller runs.
    void start(bool hidden, std::chrono::milliseconds trayLimit = std::chrono::seconds(30))
    {
        VellmoraApp::Options options;
        options.port = TestSupport::freePort();
        options.hidden = hidden;
        options.discoveryOnLoopbackForTests = true;
        options.tray = VellmoraApp::Options::Tray{[this] { return trayThere; },
                                                  {std::chrono::milliseconds(20), trayLimit}};
        options.applyAutostart = [this](bool on) { applied.append(on); };
        app = std::make_unique<VellmoraApp>(options);
        Core::runDetached(app->start(), u"Avvio"_s);
        ASSERT_TRUE(TestSupport::waitUntil([this] { return app->controller() && app->controller()->settings(); },
                                           UiTest::DEADLINE));
        UiTest::settle();
    }
    bool logged(const QString& text) const { return TestSupport::logContains(text, m_logFrom); }
    QString dataDir() const { return m_data.path(); }
    QMessageBox* autostartOffer() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"autostartOffer"_s && w->isVisible())
                return qobject_cast<QMessageBox*>(w);
        return nullptr;
    }

    bool trayThere = false;
    QList<bool> applied;
    std::unique_ptr<VellmoraApp> app;

private:
    QTemporaryDir m_data;
    QByteArray m_oldData;
    qint64 m_logFrom = 0;
};

TEST_F(DesktopRoot, TheIconAppearsOnceANotificationAreaAppears)
{
    start(/*hidden=*/true);
    EXPECT_FALSE(app->tray()->iconShown()) << "no notification area yet";
    EXPECT_FALSE(app->window()->isVisible());
    trayThere = true; // the panel starts after the program
    ASSERT_TRUE(TestSupport::waitUntil([this] { return app->tray()->iconShown(); }, UiTest::DEADLINE));
    EXPECT_TRUE(logged(u"Area di notifica comparsa: mostro l'icona"_s));
    EXPECT_FALSE(logged(u"Icona nell'area di notifica non disponibile"_s));
    EXPECT_EQ(app->tray()->icon()->toolTip(), u"Vellmora+ – backup del telefono"_s);

    // With the icon, closing the window hides it and the program goes on.
    app->showWindow();
    app->window()->close();
    UiTest::settle();
    EXPECT_FALSE(app->window()->isVisible());
    EXPECT_NE(app->home(), nullptr);
    EXPECT_FALSE(logged(u"Uscita da Vellmora+ dal menu"_s));
}

TEST_F(DesktopRoot, NoNotificationAreaEverIsLoggedOnceAndClosingQuits)
{
    start(/*hidden=*/false, std::chrono::milliseconds(200));
    ASSERT_TRUE(TestSupport::waitUntil([this] { return logged(u"Icona nell'area di notifica non disponibile"_s); },
                                       UiTest::DEADLINE));
    if (QMessageBox* offer = autostartOffer())
        offer->reject();
    app->window()->close();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return app->window() == nullptr; }, UiTest::DEADLINE))
        << "closing the window without a notification area ends the program";
    EXPECT_TRUE(logged(u"Finestra chiusa senza area di notifica: esco"_s));
    EXPECT_TRUE(logged(u"Uscita da Vellmora+ dal menu"_s));
}

TEST_F(DesktopRoot, TheWindowHasAnExitOfItsOwn)
{
    trayThere = true;
    start(/*hidden=*/false);
    if (QMessageBox* offer = autostartOffer())
        offer->reject();
    auto* quit = app->home()->sideMenu()->findChild<QPushButton*>(u"quitEntry"_s);
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(UiTest::reallyVisible(quit));
    EXPECT_EQ(quit->text(), u"Esci"_s);
    quit->click();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return app->window() == nullptr; }, UiTest::DEADLINE));
    EXPECT_TRUE(logged(u"Uscita da Vellmora+ dal menu"_s));
}

// The first start asks; nothing is switched on before the answer, and the answer is kept.
TEST_F(DesktopRoot, TheStartAtLogOnIsOfferedAtTheFirstStart)
{
    trayThere = true;
    start(/*hidden=*/false);
    EXPECT_EQ(applied, QList<bool>{false}) << "nothing switched on before the user answers";
    QMessageBox* offer = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (offer = autostartOffer()) != nullptr; }, UiTest::DEADLINE));
    EXPECT_TRUE(offer->text().startsWith(u"Vuoi che Vellmora+ parta da solo ogni volta che accedi al computer?"_s));
    QStringList buttons;
    for (QAbstractButton* b : offer->buttons())
        buttons.append(b->text());
    EXPECT_TRUE(buttons.contains(u"Avvia Vellmora+ insieme a Linux"_s)) << buttons.join(u", "_s).toStdString();
    for (QAbstractButton* b : offer->buttons())
        if (b->text() == u"Avvia Vellmora+ insieme a Linux"_s)
            b->click();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return applied.size() == 2; }, UiTest::DEADLINE));
    EXPECT_EQ(applied.last(), true);
    const QString file = Core::appDataDir() + u"/settings.json"_s;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return TestSupport::readFile(file).contains(R"("autostart":true,"autostartOffered":true)"); },
        UiTest::DEADLINE))
        << "the answer is kept";

    // The next start does not ask again and applies the answer.
    app.reset();
    applied.clear();
    start(/*hidden=*/false);
    UiTest::settle();
    EXPECT_EQ(autostartOffer(), nullptr);
    EXPECT_EQ(applied, QList<bool>{true});
}

// A folder that cannot be opened says so where the user clicked, with the folder and the
// reason: gone from the disk, or no program to show it (the offscreen desktop has none).
TEST_F(DesktopRoot, AFolderThatDoesNotOpenSaysWhy)
{
    const QString backups = QDir(Core::appDataDir()).filePath(u"Backup"_s);
    TestSupport::writeFile(Core::appDataDir() + u"/settings.json"_s,
                           QJsonDocument(QJsonObject{{u"autostartOffered"_s, true}, {u"backupFolder"_s, backups}})
                               .toJson());
    start(/*hidden=*/false);
    app->home()->navigation().jumpToSettings(Pc::Screens::SettingsSection::Folders);
    QCoro::waitFor(app->home()->navigation().goTo(Pc::Screens::Section::Settings));
    UiTest::settle();
    auto* open = UiTest::findVisibleWhere<QPushButton>(app->home(),
                                                       [](const QPushButton* b) { return b->text() == u"Apri"_s; });
    ASSERT_NE(open, nullptr);
    const auto note = [this]() -> QString {
        auto* n = app->window()->findChild<QWidget*>(u"openFailureNote"_s);
        return n && UiTest::reallyVisible(n) ? UiTest::visibleTexts(n).join(u'\n') : QString();
    };
    EXPECT_TRUE(note().isEmpty());

    QDir(backups).removeRecursively();
    open->click();
    EXPECT_EQ(note(),
              u"Non riesco ad aprire %1: non c'è più (forse è stato spostato o cancellato, o il disco è scollegato)."_s
                  .arg(QDir::toNativeSeparators(backups)));

    ASSERT_TRUE(QDir().mkpath(backups));
    open->click();
    EXPECT_EQ(note(), u"Non riesco ad aprire %1: il sistema non ha un programma che lo apra."_s.arg(
                          QDir::toNativeSeparators(backups)));
    // Below the button it answers, inside the window.
    auto* n = app->window()->findChild<QWidget*>(u"openFailureNote"_s);
    const QPoint button = open->mapTo(app->window(), QPoint(0, open->height()));
    EXPECT_GE(n->y(), button.y() - n->height());
    EXPECT_TRUE(app->window()->rect().contains(n->geometry()));
    EXPECT_FALSE(UiTest::shoot(app->window(), u"apertura-non-riuscita"_s).isNull());
}

// The texts Qt itself draws in a text field's right-click menu, without accelerators and shortcuts.
QStringList contextMenuTexts()
{
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts.append(a->text().section(u'\t', 0, 0).remove(u'&'));
    return texts;
}

// Qt's own texts (text-field menus, standard buttons, file dialogs) follow the chosen
// language with the program's, and are switched with it.
TEST_F(DesktopRoot, QtsOwnTextsSpeakTheChosenLanguage)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + u"/qtbase_it.qm"_s))
        GTEST_SKIP() << "Qt's translations are not installed (Debian package qt6-translations-l10n)";
    trayThere = true;
    start(/*hidden=*/true);
    EXPECT_TRUE(contextMenuTexts().contains(u"Seleziona tutto"_s)) << contextMenuTexts().join(u", "_s).toStdString();
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), u"Annulla"_s);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        labels.append(l->text().remove(u'&'));
    EXPECT_TRUE(labels.contains(u"Nome del file:"_s)) << labels.join(u", "_s).toStdString();

    Core::setLanguage(u"de"_s);
    EXPECT_TRUE(contextMenuTexts().contains(u"Alles auswählen"_s));
    Core::setLanguage(u"en"_s);
    EXPECT_TRUE(contextMenuTexts().contains(u"Select All"_s));
    Core::setLanguage(u"it"_s);
    EXPECT_TRUE(contextMenuTexts().contains(u"Seleziona tutto"_s));
}

// The scheduled store check in the desktop program: with its schedules' clock a month on,
// the whole check due at start finds a stored file that changed and the home page names
// the phone and the file.
TEST_F(DesktopRoot, TheMonthlyStoreCheckShowsTheDamageOnTheHomePage)
{
    const StoreFixture store;
    Core::Transfer::saveLastStoreCheck(store.root(), Core::Transfer::verifyStore(store.root(), {}));
    store.put(u"DCIM/a.jpg"_s, QByteArray(StoreFixture::A).replace(7, 1, "Z"));
    const Core::Json phone{{"fingerprint", "AA"},
                           {"alias", "Pixel"},
                           {"token", "t"},
                           {"ips", Core::Json::array()},
                           {"pairedAt", "2025-03-05T10:00:00.000"}};
    TestSupport::writeFile(dataDir() + u"/settings.json"_s,
                           Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(store.root())},
                                                     {"autostart", false},
                                                     {"autostartOffered", true},
                                                     {"pairedPhones", Core::Json::array({phone})}}));
    qputenv("VELLMORA_NOW", QDateTime::currentDateTime().addDays(31).toString(Qt::ISODate).toUtf8());
    trayThere = true;
    start(/*hidden=*/false);
    qunsetenv("VELLMORA_NOW");
    const auto card = [this]() -> QWidget* {
        return app->home() ? app->home()->findChild<QWidget*>(u"storeDamageCard"_s) : nullptr;
    };
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            app->home()->redraw();
            UiTest::settle();
            return card() && UiTest::reallyVisible(card());
        },
        UiTest::DEADLINE))
        << UiTest::visibleTexts(app->home()).join(u" | "_s).toStdString();
    EXPECT_TRUE(
        UiTest::visibleTexts(card()).contains(u"1 file di Pixel sono cambiati o mancano nel backup: DCIM/a.jpg"_s))
        << UiTest::visibleTexts(card()).join(u" | "_s).toStdString();
    EXPECT_TRUE(UiTest::visibleTexts(card()).contains(u"Backup danneggiati"_s));
    EXPECT_TRUE(logged(u"Backup danneggiati di Pixel: DCIM/a.jpg (cambiato)"_s));
    EXPECT_FALSE(UiTest::shoot(app->home(), u"home-backup-danneggiati"_s).isNull());
}

} // namespace
