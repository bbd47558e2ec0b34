/*
 * Puts a controller into a chosen state and checks which widgets and Italian texts the PC window
 * then shows: at wide and narrow widths, in several languages, and with the backup folder's disk
 * missing. A test calls prepare() first, which starts the controller and fills in phones, a saved
 * version and perhaps a running backup; show() then builds a window over that same controller.
 * Navigation is asynchronous, so the tests wait for it and let the window settle before they look
 * widgets up by type or text. Screens are also captured as images, and a null image fails the
 * test.
 */
#include "pc/ui/pchome.h"

#include "core/errors.h"
#include "core/translations.h"
#include "pc/ui/connectionlightwidget.h"
#include "pc/ui/languagetile.h"
#include "pc/ui/pcsettingspage.h"
#include "pc/ui/percentbar.h"
#include "pc/ui/qrcodewidget.h"
#include "pc/ui/sidemenu.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupState;
using Pc::Screens::Section;
using Pc::Screens::SettingsSection;
using Pc::Ui::PcHome;

namespace {

// The situations build on each other: BackupRunning is Paired plus one activity notice, see
// prepare().
enum class Situation { NoPhone, Paired, BackupRunning };

// Gives the word used in traces and image names: NoPhone at width 719 becomes
// "home-senza-telefono-719".
const char* nameOf(Situation s)
{
    switch (s) {
    case Situation::NoPhone: return "senza-telefono";
    case Situation::Paired: return "abbinato";
    case Situation::BackupRunning: return "backup-in-corso";
    }
    // Reached only by a value outside the enum. With no default label above, compilers that check
    // enum switches can point out a new enumerator that has no name here.
    return "";
}

} // namespace

// Keeps the controller's surroundings in the fixture but leaves the window to each test. The
// window from show() is a local variable there, so it is destroyed before the controller it was
// built on.
class PcHomeTest : public ::testing::Test {
protected:
    // Builds the state in steps and returns as soon as the wanted one is reached. It must run
    // before show(), which dereferences the controller started here.
    void prepare(Situation s)
    {
        auto& controller = f.start();
        // The layout test calls prepare() six times on one fixture, so the list is emptied to let
        // every round begin without a paired phone.
        controller.phones().recordForTests().pairedPhones.clear();
        if (s == Situation::NoPhone)
            return;
        // Both calls need the same name and id, so that the phone brought online is the paired
        // one; the layout test then expects a green light.
        f.addPhone(u"Pixel 8"_s, u"AA"_s);
        f.bringOnline(u"Pixel 8"_s, u"AA"_s);
        // A single WhatsApp version stamped one day ago. The settings test below relies on there
        // being exactly one when it waits for "Ora: 1 backup".
        RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                   RetentionTest::stampName(QDateTime::currentDateTime().addDays(-1)), 4096);
        if (s == Situation::BackupRunning) {
            auto running = ScreenFixture::activity(BackupState::Running, QDateTime::currentDateTime(), 850'000'000,
                                                   6'500'000);
            // The figures leave the backup partway: 512 of 1240 files is about 41 percent, and 377
            // of 850 million bytes about 44 percent.
            running.totalFiles = 1240;
            running.filesSaved = 512;
            running.bytesReceived = 377'000'000;
            // The notice arrives before any window exists, so the window has to pick up a backup
            // that is already running when it is built.
            controller.onActivity(running);
        }
    }

    // Only the width varies, because it decides between the wide and the narrow layout. The caller
    // owns the window and may resize it later.
    std::unique_ptr<PcHome> show(int width)
    {
        auto home = std::make_unique<PcHome>(*f.controller, [](bool) {});
        home->resize(width, 820);
        home->show();
        UiTest::settle();
        return home;
    }

    ScreenFixture f;
};

// Goes through three situations at two widths, six windows in all, and checks both what must be on
// screen and what must be absent.
TEST_F(PcHomeTest, HomePageInBothLayoutsWithoutAndWithAPhoneAndDuringABackup)
{
    for (Situation s : {Situation::NoPhone, Situation::Paired, Situation::BackupRunning}) {
        // The checks compare with WIDE_FROM instead of fixing a layout for each width. The two
        // widths cover both layouts as long as that threshold lies between 720 and 1120.
        for (int width : {1120, 719}) {
            SCOPED_TRACE(std::string(nameOf(s)) + " " + std::to_string(width));
            // The previous round's window went out of scope at the end of the loop body, so no
            // window is open while the controller is started again.
            prepare(s);
            auto home = show(width);
            EXPECT_EQ(home->sideMenu()->width(),
                      width >= PcHome::WIDE_FROM ? Pc::Ui::SideMenu::WIDE_WIDTH : Pc::Ui::SideMenu::NARROW_WIDTH);
            // Comparing presence with the layout tests both directions: the name must appear in
            // the wide menu and must be gone from the narrow one.
            EXPECT_EQ(UiTest::findByText<QLabel>(home.get(), u"Vellmora+"_s) != nullptr, width >= PcHome::WIDE_FROM);
            const auto* qr = UiTest::findVisible<Pc::Ui::QrCodeWidget>(home.get());
            const auto* light = UiTest::findVisible<Pc::Ui::ConnectionLightWidget>(home.get());
            // The light belongs to every situation; the assertion also guards the dereferences in
            // both branches.
            ASSERT_NE(light, nullptr);
            if (s == Situation::NoPhone) {
                ASSERT_NE(qr, nullptr) << "only the pairing card and the light";
                // The code must carry the link the controller holds now, since a phone scanning
                // any other text could not pair with it.
                EXPECT_EQ(qr->text(), f.controller->pairLink()->toUri());
                EXPECT_EQ(UiTest::findByText(home.get(), u"Avvia ora"_s), nullptr);
                EXPECT_FALSE(light->isGreen());
            } else {
                EXPECT_EQ(qr, nullptr);
                EXPECT_TRUE(light->isGreen());
                const auto* start = UiTest::findByText(home.get(), u"Avvia ora"_s);
                ASSERT_NE(start, nullptr);
                // During a backup the button stays on the page but is disabled, so its presence is
                // asserted first and its state checked separately.
                EXPECT_EQ(start->isEnabled(), s != Situation::BackupRunning) << "start cards wait for the backup";
                EXPECT_EQ(UiTest::findVisible<Pc::Ui::PercentBar>(home.get()) != nullptr, s == Situation::BackupRunning);
            }
            EXPECT_FALSE(
                UiTest::shoot(home.get(), u"home-%1-%2"_s.arg(QString::fromLatin1(nameOf(s))).arg(width)).isNull());
        }
    }
}

// Visits the sections in one window during a backup, then narrows that same window to see the side
// menu drop its sub-entries.
TEST_F(PcHomeTest, EverySectionRendersAndTheSettingsSubEntriesAppearOnlyWhenWide)
{
    prepare(Situation::BackupRunning);
    auto home = show(1120);
    // Indexed by the Section value, so the order must follow the enum and a new section needs a
    // name here, or the loop reads past the end.
    const char* names[] = {"home", "backup", "whatsapp", "telefono", "invio-rapido", "impostazioni"};
    for (int i = 0; i < Pc::Screens::SECTION_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        QCoro::waitFor(home->navigation().goTo(Section(i)));
        UiTest::settle();
        EXPECT_FALSE(UiTest::shoot(home.get(), u"sezione-%1"_s.arg(QString::fromLatin1(names[i]))).isNull());
    }
    // Depends on the loop having ended on the settings section, whose sub-entries the wide menu
    // lists.
    EXPECT_NE(UiTest::findByText(home->sideMenu(), u"Cartelle"_s), nullptr);
    home->resize(700, 820);
    UiTest::settle();
    EXPECT_EQ(UiTest::findByText(home->sideMenu(), u"Cartelle"_s), nullptr) << "no sub-entries in the narrow menu";
    EXPECT_FALSE(UiTest::shoot(home.get(), u"impostazioni-stretta"_s).isNull());
}

// Checks that the side menu's choice and the page's shown section stay in step, both for a choice
// made in advance and for jumps on the open page.
TEST_F(PcHomeTest, SettingsSectionsFollowTheSideMenuAndRender)
{
    prepare(Situation::Paired);
    // This second phone is paired but not brought online, so the settings are drawn with one phone
    // of each kind.
    f.addPhone(u"Galaxy S22+"_s, u"BB"_s);
    auto home = show(1120);
    home->navigation().jumpToSettings(SettingsSection::Folders); // chosen before the page exists
    QCoro::waitFor(home->navigation().goTo(Section::Settings));
    UiTest::settle();
    // The pointer is taken once and used through the whole loop, so jumping between settings
    // sections must keep the same page object.
    auto* page = qobject_cast<Pc::Ui::PcSettingsPage*>(home->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownSection(), SettingsSection::Folders);
    // Same rule as for the section names: the order follows SettingsSection, with one name for
    // each of its values.
    const char* names[] = {"telefoni", "backup-automatico", "whatsapp", "avvio", "cartelle", "lingua", "assistenza"};
    for (int i = 0; i < Pc::Screens::SETTINGS_SECTION_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        home->navigation().jumpToSettings(SettingsSection(i));
        UiTest::settle();
        EXPECT_EQ(page->shownSection(), SettingsSection(i));
        EXPECT_FALSE(UiTest::shoot(home.get(), u"impostazioni-%1"_s.arg(QString::fromLatin1(names[i]))).isNull());
    }
    home->navigation().jumpToSettings(SettingsSection::WhatsApp);
    // The measurement finishes some time after the section is drawn, hence the polling. Labels are
    // searched anew on each try, and hidden ones with the same object name are skipped.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        for (auto* line : home->findChildren<QLabel*>(u"spaceLine"_s))
            if (line->isVisible() && line->text().startsWith(u"Ora: 1 backup"_s))
                return true;
        return false;
    })) << "the space line is measured";
}

// The chosen folder's disk is not connected: the home page and the folder settings say so,
// and the Telefono section does not ask to pair the paired phone.
TEST_F(PcHomeTest, AMissingBackupDiskIsShownWhereTheBackupsWouldBe)
{
    prepare(Situation::Paired);
    // The record is edited directly after the controller has started, so forgetFolders() has to
    // follow both changes before the destination is asked for.
    auto* settings = &f.controller->phones().recordForTests();
    const QString onDisk = f.backupDir + u"/disco/Backup"_s;
    settings->backupFolder = onDisk;
    settings->backupVolume = u"fsid:0:1"_s;
    f.controller->forgetFolders();
    // A coroutine lambda keeps its captures in the closure object, so the closure is a named local
    // that outlives the wait. Only VolumeMissingError counts as a refusal; another exception
    // leaves waitFor() and fails the test.
    auto refused = [&]() -> QCoro::Task<bool> {
        try {
            co_await f.controller->backupDestination();
        } catch (const Core::VolumeMissingError&) {
            co_return true;
        }
        co_return false;
    };
    // Confirms the refusal in the controller first, so a failure further down points to the pages
    // and not to the setup.
    EXPECT_TRUE(QCoro::waitFor(refused()));
    // The full sentence, path included, is built once and looked for on the home, phone and
    // settings pages, which must all word it alike.
    const QString reason = u"La cartella dei backup è su un disco non collegato: "_s + onDisk
                           + u". Collega il disco e riprova."_s;
    auto home = show(1120);
    const auto* note = UiTest::findByText<QLabel>(home.get(), reason);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(UiTest::shoot(home.get(), u"home-disco-non-collegato"_s).isNull());

    QCoro::waitFor(home->navigation().goTo(Section::Phone));
    UiTest::settle();
    EXPECT_EQ(UiTest::findByText<QLabel>(home.get(), u"Abbina prima il telefono (sezione Home)."_s), nullptr);
    EXPECT_NE(UiTest::findByText<QLabel>(home.get(), reason), nullptr);
    EXPECT_FALSE(UiTest::shoot(home.get(), u"telefono-disco-non-collegato"_s).isNull());

    home->navigation().jumpToSettings(SettingsSection::Folders);
    QCoro::waitFor(home->navigation().goTo(Section::Settings));
    UiTest::settle();
    EXPECT_NE(UiTest::findByText<QLabel>(home.get(), reason), nullptr);
    EXPECT_FALSE(UiTest::shoot(home.get(), u"impostazioni-disco-non-collegato"_s).isNull());
}

// Opens each listed section in Italian and switches to English while it stays open, so the labels
// have to change in place without any navigation.
TEST_F(PcHomeTest, ALanguageSwitchRelabelsEveryVisibleText)
{
    prepare(Situation::BackupRunning);
    auto home = show(1120);
    // The table is keyed by the Italian text and holds the English one.
    const auto& english = Core::translationTables().rows.value(u"en"_s);
    auto untranslated = [&english](const QStringList& texts) {
        QStringList left;
        for (const QString& t : texts) {
            const auto it = english.constFind(t);
            // Texts without an entry, such as a phone's name, are passed over, and so are words
            // spelled alike in both languages, because neither can show whether the switch worked.
            if (it != english.constEnd() && *it != t)
                left.append(t);
        }
        return left;
    };
    for (Section s : {Section::Home, Section::Backup, Section::WhatsApp, Section::Settings}) {
        SCOPED_TRACE(int(s));
        QCoro::waitFor(home->navigation().goTo(s));
        UiTest::settle();
        // Without this check a section with no translatable text on screen would pass the English
        // check below with nothing tested.
        ASSERT_FALSE(untranslated(UiTest::visibleTexts(home.get())).isEmpty()) << "Italian texts on screen first";
        Core::setLanguage(u"en"_s);
        UiTest::settle();
        EXPECT_EQ(untranslated(UiTest::visibleTexts(home.get())), QStringList());
        // The next section must start from Italian again. This also leaves the global language as
        // the other tests expect it, since the assertion above can only stop the test before the
        // switch.
        Core::setLanguage(u"it"_s);
        UiTest::settle();
    }
}

// The side menu of the settings names each entry with its own word in every language (the
// start-up entry once read "Inicio" like the home entry in Spanish).
TEST_F(PcHomeTest, SideMenuEntriesAreDistinctInEveryLanguage)
{
    prepare(Situation::Paired);
    auto home = show(1120);
    QCoro::waitFor(home->navigation().goTo(Section::Settings));
    for (const char* code : {"it", "en", "es", "fr", "de", "pt"}) {
        SCOPED_TRACE(code);
        Core::setLanguage(QString::fromLatin1(code));
        home->navigation().jumpToSettings(SettingsSection::Start);
        UiTest::settle();
        QStringList texts;
        for (const QPushButton* b : home->sideMenu()->findChildren<QPushButton*>())
            if (b->isVisible() && !b->text().isEmpty())
                texts.append(b->text());
        // An empty or partly hidden menu would have no duplicates either, so the number of entries
        // is checked first: six sections and seven settings entries make at least 13.
        EXPECT_GE(texts.size(), Pc::Screens::SECTION_COUNT + Pc::Screens::SETTINGS_SECTION_COUNT);
        // The set drops repeated words: 13 entries with "Inicio" twice leave 12 in the set, and
        // the sizes differ.
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << texts.join(u" | "_s).toStdString();
    }
    Core::setLanguage(u"it"_s);
}

// Every settings section, with the schedule editor on a weekly schedule, in the languages
// with the longest texts; the weekday chips show their whole letter and the language tile
// keeps its own height.
class LongLanguageShots : public PcHomeTest {};

// Takes one image per language and section, 28 with seven sections, and measures texts against the
// room the style leaves them, because a cut word would not make an image null.
TEST_F(LongLanguageShots, EverySettingsSectionAndTheEditor)
{
    prepare(Situation::Paired);
    auto* settings = &f.controller->phones().recordForTests();
    // Changes only the frequency and the days of the general schedule. Days count from Monday as
    // 1, so the set is Monday, Wednesday and Friday.
    auto weekly = settings->schedule.copyWith({.frequency = u"weekly"_s, .weekdays = std::set<int>{1, 3, 5}});
    settings->scheduleByPhone[u"AA"_s] = weekly;
    auto home = show(1120);
    QCoro::waitFor(home->navigation().goTo(Section::Settings));
    const char* names[] = {"telefoni", "backup-automatico", "whatsapp", "avvio", "cartelle", "lingua", "assistenza"};
    // Italian comes last, which leaves the global language as the other tests expect it.
    for (const char* code : {"de", "es", "fr", "it"}) {
        Core::setLanguage(QString::fromLatin1(code));
        for (int i = 0; i < Pc::Screens::SETTINGS_SECTION_COUNT; ++i) {
            SCOPED_TRACE(std::string(code) + " " + names[i]);
            home->navigation().jumpToSettings(SettingsSection(i));
            UiTest::settle();
            // The chosen sub-entry is drawn bold: its whole word still fits the side menu.
            for (const QPushButton* entry : home->sideMenu()->findChildren<QPushButton*>()) {
                if (!entry->isVisible() || entry->property("menu").toString() != u"sub"_s)
                    continue;
                // Each visible sub-entry is measured in bold even when it is not the chosen one,
                // since bold letters usually run wider than the entry's normal font suggests.
                QFont bold = entry->font();
                bold.setBold(true);
                QStyleOptionButton option;
                option.initFrom(entry);
                option.text = entry->text();
                // The style subtracts borders and padding from the button. The widget is passed as
                // well so that rules from a style sheet count.
                const QRect room = entry->style()->subElementRect(QStyle::SE_PushButtonContents, &option, entry);
                EXPECT_LE(QFontMetrics(bold).horizontalAdvance(entry->text()), room.width())
                    << entry->text().toStdString() << " is cut";
            }
            EXPECT_FALSE(UiTest::shoot(home.get(), u"%1-impostazioni-%2"_s.arg(QString::fromLatin1(code),
                                                                               QString::fromLatin1(names[i])))
                             .isNull());
            if (SettingsSection(i) == SettingsSection::Schedule) {
                int chips = 0;
                for (QPushButton* chip : home->page()->findChildren<QPushButton*>()) {
                    if (!chip->objectName().startsWith(u"weekday"_s) || !chip->isVisible())
                        continue;
                    ++chips;
                    // A fixed width shows that neither longer texts nor the layout around the
                    // chips stretch or squeeze them.
                    EXPECT_EQ(chip->width(), 44) << "the chip keeps its own width";
                    QStyleOptionButton option;
                    option.initFrom(chip);
                    option.text = chip->text();
                    const QRect room = chip->style()->subElementRect(QStyle::SE_PushButtonContents, &option, chip);
                    EXPECT_GE(room.width(), chip->fontMetrics().horizontalAdvance(chip->text()))
                        << "the letter " << chip->text().toStdString() << " is cut";
                }
                // Without the count, a page showing no chips would skip every check in the loop
                // and pass.
                EXPECT_EQ(chips, 7);
            }
            if (SettingsSection(i) == SettingsSection::Language) {
                auto* tile = home->page()->findChild<Pc::Ui::LanguageTile*>();
                ASSERT_NE(tile, nullptr);
                EXPECT_GE(tile->height(), 72) << "the tile keeps its own height";
            }
        }
    }
}
