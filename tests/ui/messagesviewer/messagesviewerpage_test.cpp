/*
 * Opens the whole home screen on its phone section and checks that the side menu, the tabs and the
 * navigation agree on the list shown, and that a refresh keeps the user's tab and search. Copies
 * go into the backup folder of the phone that showPhoneSection pairs, and are read when the
 * section opens or when the page is refreshed. The view has to settle before it is checked. A
 * second suite takes pictures of the empty state and of each list.
 */
#include "pc/ui/messagesviewer/messagesviewerpage.h"
#include "pc/ui/pchome.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/messagesviewer/messagesviewfixture.h"

#include <QComboBox>
#include <QTabBar>

using namespace Qt::StringLiterals;
using Core::Json;
using Pc::Screens::Section;
using Pc::Ui::MessagesView;
using Pc::Ui::MessagesViewerPage;

namespace {

// A quarter past the given hour in March 2025, local time: at(5, 18) is 5 March, 18:15. Building
// it from local time keeps the hours in the pictures the same in any time zone.
qint64 at(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 15)).toMSecsSinceEpoch();
}

// A copy such as a phone sends: a few conversations, calls of every kind, contacts from apps.
std::map<QString, QByteArray> sampleCopy()
{
    // Five SMS but four conversations, since Ada's number appears both with and without +39. The
    // entry from TIM has a null name, so its address has to serve as the title.
    const Json sms = Json::array({
        {{"address", "+39 333 1234567"},
         {"name", "Ada Rossi"},
         {"body", "Ci vediamo alle 8 al bar?"},
         {"date", at(5, 18)},
         {"dir", "in"}},
        {{"address", "3331234567"},
         {"name", "Ada Rossi"},
         {"body", "Perfetto, a dopo!"},
         {"date", at(5, 19)},
         {"dir", "out"}},
        {{"address", "+39 340 9876543"},
         {"name", "Bruno"},
         {"body", "Ti ho mandato il file"},
         {"date", at(4, 9)},
         {"dir", "in"}},
        {{"address", "TIM"},
         {"name", nullptr},
         {"body", "Il tuo credito residuo è di 12,40 euro."},
         {"date", at(3, 8)},
         {"dir", "in"}},
        {{"address", "+39 02 5550101"},
         {"name", "Studio Bianchi"},
         {"body", "Appuntamento confermato per giovedì."},
         {"date", at(2, 11)},
         {"dir", "in"}},
    });
    // Six calls with six different types. "voicemail" stands for a type without a word of its own,
    // and two callers have no name.
    const Json calls = Json::array({
        {{"number", "+39 333 1234567"}, {"name", "Ada Rossi"}, {"type", "in"}, {"date", at(5, 20)}, {"duration", 125}},
        {{"number", "+39 340 9876543"}, {"name", "Bruno"}, {"type", "out"}, {"date", at(5, 12)}, {"duration", 42}},
        {{"number", "+39 02 5550101"},
         {"name", "Studio Bianchi"},
         {"type", "missed"},
         {"date", at(4, 16)},
         {"duration", 0}},
        {{"number", "800 123 456"}, {"name", nullptr}, {"type", "rejected"}, {"date", at(4, 10)}, {"duration", 0}},
        {{"number", "+44 20 7946 0000"}, {"name", nullptr}, {"type", "blocked"}, {"date", at(3, 9)}, {"duration", 0}},
        {{"number", "+39 347 1112223"}, {"name", "Carla"}, {"type", "voicemail"}, {"date", at(2, 17)}, {"duration", 61}},
    });
    // Only Ada Rossi matches "ada", which the refresh test relies on when it expects a single row.
    // The others cover null for name, emails and sources.
    const Json contacts = Json::array({
        {{"name", "Ada Rossi"},
         {"phones", {"+39 333 1234567", "3331234567"}},
         {"emails", {"ada.rossi@example.org"}},
         {"sources", {{{"type", "com.google"}}, {{"type", "com.whatsapp"}}, {{"type", "com.whatsapp.w4b"}}}}},
        {{"name", "Bruno"},
         {"phones", {"+39 340 9876543"}},
         {"emails", nullptr},
         {"sources", {{{"type", "org.telegram.messenger"}}}}},
        {{"name", "Studio Bianchi"},
         {"phones", {"+39 02 5550101"}},
         {"emails", {"info@studiobianchi.example"}},
         {"sources", nullptr}},
        {{"name", nullptr}, {"phones", {"800 123 456"}}, {"emails", nullptr}, {"sources", nullptr}},
    });
    return {{u"sms.json"_s, Core::dumpJson(sms)},
            {u"chiamate.json"_s, Core::dumpJson(calls)},
            {u"rubrica.json"_s, Core::dumpJson(contacts)},
            {u"rubrica.vcf"_s, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Rossi\r\nEND:VCARD\r\n"}};
}

} // namespace

// Holds the controller and the screen's surroundings for both suites. page stays null until
// showPhoneSection has run.
class MessagesViewerPageTest : public ::testing::Test {
protected:
    void writeCopy(const QString& stamp, const std::map<QString, QByteArray>& files)
    {
        // The folder "Pixel 8" has to equal the name of the phone added in showPhoneSection, or
        // the page would have no copy to show for it.
        const QString folder = f.backupDir + u"/Pixel 8/"_s + QString::fromUtf8(Pc::Messages::COPIES_FOLDER) + u'/'
                               + stamp;
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : files)
            TestSupport::writeFile(folder + u'/' + name, bytes);
    }

    // The home screen on the Telefono section, its copies read.
    std::unique_ptr<Pc::Ui::PcHome> showPhoneSection()
    {
        // start comes first because the next lines use the controller. Any phones already paired
        // are then removed, which leaves Pixel 8 as the only one.
        f.start();
        f.controller->phones().recordForTests().pairedPhones.clear();
        f.addPhone(u"Pixel 8"_s, u"AA"_s);
        auto home = std::make_unique<Pc::Ui::PcHome>(*f.controller, [](bool) {});
        home->resize(1180, 780);
        home->show();
        // goTo is a coroutine; waitFor blocks until it has finished, so the page is searched for
        // only after the section has changed.
        QCoro::waitFor(home->navigation().goTo(Section::Phone));
        home->redraw();
        UiTest::settle();
        page = home->findChild<MessagesViewerPage*>();
        if (page) {
            // An ASSERT cannot be used here, because it returns without a value and this method
            // has one to return. Each test therefore checks page itself with ASSERT_NE.
            EXPECT_TRUE(MessagesViewSupport::waitSettled(*page->view()));
        }
        return home;
    }

    // The home screen works on this fixture's controller by reference. Each test holds the screen
    // in a local variable, so it is destroyed before this member.
    ScreenFixture f;
    // Owned by the home screen and valid only as long as that lives.
    MessagesViewerPage* page = nullptr;
};

// The tab is chosen in two ways, from the side menu and from the tab bar, and the navigation has
// to follow the second as well. Otherwise the next refresh could bring back the earlier tab.
TEST_F(MessagesViewerPageTest, TheSideMenuAndTheTabsChooseTheListAndRefreshesKeepTheUsersChoices)
{
    writeCopy(u"2025-03-05 21.00"_s, sampleCopy());
    auto home = showPhoneSection();
    ASSERT_NE(page, nullptr);
    MessagesView* view = page->view();
    EXPECT_EQ(view->tab(), MessagesView::SmsTab);

    UiTest::findByText(home->sideMenu(), u"Chiamate"_s)->click();
    UiTest::settle();
    EXPECT_EQ(view->tab(), MessagesView::CallsTab);
    auto* tabs = view->findChild<QTabBar*>();
    // tabBarClicked is emitted by hand because setting the current index in code does not send it.
    emit tabs->tabBarClicked(MessagesView::ContactsTab);
    UiTest::settle();
    EXPECT_EQ(home->navigation().phoneTab(), MessagesView::ContactsTab);
    EXPECT_EQ(view->tab(), MessagesView::ContactsTab);

    view->findChild<QLineEdit*>(u"search"_s)->setText(u"ada"_s);
    ASSERT_TRUE(MessagesViewSupport::waitSettled(*view));
    // A newer copy arrives with a finished backup; everything else reaches the page too.
    writeCopy(u"2025-03-06 21.00"_s, sampleCopy());
    // The newest copy was open, so the refresh must move on to the one of 6 March while tab and
    // search stay. The single contact row shows that the search "ada" also filters the new copy.
    page->refresh(Pc::HomeChange::Everything);
    ASSERT_TRUE(MessagesViewSupport::waitSettled(*view));
    UiTest::settle();
    EXPECT_EQ(home->findChild<MessagesViewerPage*>(), page) << "the page is kept";
    EXPECT_EQ(view->tab(), MessagesView::ContactsTab);
    EXPECT_EQ(view->findChild<QLineEdit*>(u"search"_s)->text(), u"ada"_s);
    auto* copies = view->findChild<QComboBox*>(u"copies"_s);
    EXPECT_EQ(copies->count(), 2);
    EXPECT_EQ(copies->currentText(), u"Copia del 06/03/2025 alle 21:00"_s);
    EXPECT_EQ(MessagesViewSupport::rows(*view, "contacts").size(), 1);
}

// A suite name of its own lets the pictures be run or left out with a test filter.
class MessagesViewerShots : public MessagesViewerPageTest {};

TEST_F(MessagesViewerShots, TheEmptyStateAndEachListWithData)
{
    // No copy exists yet, so the first picture shows the empty state; the copies are written only
    // after it.
    auto home = showPhoneSection();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(UiTest::shoot(home.get(), u"messaggi-vuoto"_s).isNull());

    writeCopy(u"2025-03-05 21.00"_s, sampleCopy());
    writeCopy(u"2025-03-01 21.00"_s, sampleCopy());
    // BackupState alone must be enough for the page to find the new copies, without a refresh of
    // everything.
    page->refresh(Pc::HomeChange::BackupState);
    ASSERT_TRUE(MessagesViewSupport::waitSettled(*page->view()));
    // The order must match the tab numbers, 0 for messages, 1 for calls and 2 for contacts, or the
    // pictures would get the wrong names.
    const char* names[] = {"messaggi", "chiamate", "rubrica"};
    for (int tab = 0; tab < 3; ++tab) {
        home->navigation().setPhoneTab(tab);
        UiTest::settle();
        // Only checks that a picture was taken; what it shows is not compared with anything.
        EXPECT_FALSE(UiTest::shoot(home.get(), u"messaggi-%1"_s.arg(QString::fromLatin1(names[tab]))).isNull());
    }
}
