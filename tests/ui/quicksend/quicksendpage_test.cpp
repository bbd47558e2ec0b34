/*
 * Tests the quick send section over a working controller: pairing, phones online, sending, waiting
 * for the phone's accept, received files, notes and the PIN question. Each page test changes the
 * controller's state first and then calls refresh with the kind of change, because the page here
 * gets no such call from a home window. Transfers run over local connections, so their ends are
 * awaited with a deadline before the page is looked at. A send left open by a test is cancelled
 * and waited for before the controller goes away.
 */
#include "pc/ui/quicksend/quicksendpage.h"

#include "core/async.h"
#include "core/transfer/sender.h"
#include "pc/screens/homenavigation.h"
#include "pc/ui/quicksend/dropzone.h"
#include "pc/ui/quicksend/notespanel.h"
#include "pc/ui/quicksend/pindialog.h"
#include "pc/ui/quicksend/receivedcard.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testidentity.h"
#include "tests/support/testphone.h"
#include "tests/ui/uitestsupport.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Identity::DeviceInfo;
using Pc::HomeChange;
using Pc::Ui::QuickSendPage;

namespace {

class QuickSendPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controller has to be started first, since both the navigation and the context are
        // built from it.
        f.start();
        m_navigation = std::make_unique<Pc::Screens::HomeNavigation>(*f.controller);
        m_context = std::make_unique<Pc::Ui::HomeContext>(
            Pc::Ui::HomeContext{*f.controller, *m_navigation, [](const QString&) {}, [](bool) {}});
    }
    std::unique_ptr<QuickSendPage> show()
    {
        auto page = std::make_unique<QuickSendPage>(*m_context);
        page->resize(900, 1100);
        page->show();
        UiTest::settle();
        return page;
    }
    // A paired phone online whose certificate is the test identity's, answering on `port`.
    DeviceInfo phoneOnline(quint16 port)
    {
        // The same fingerprint goes into the pairing and into the announced device, so the
        // controller can match the two; a server on that port has to use the test identity as
        // well.
        const QString fingerprint = TestSupport::testIdentity().fingerprint();
        f.addPhone(u"Pixel 8"_s, fingerprint);
        DeviceInfo phone;
        phone.alias = u"Pixel 8"_s;
        phone.fingerprint = fingerprint;
        phone.deviceType = u"mobile"_s;
        phone.address = u"127.0.0.1"_s;
        phone.port = port;
        f.controller->onDevice(phone);
        return phone;
    }
    // Files that the phone sends to the PC, through the PC's real receiver.
    void receiveFromPhone(const DeviceInfo& phone, const QStringList& paths)
    {
        // A copy of the PC's own description, completed with the loopback address and the port the
        // controller listens on, serves as the target of the transfer.
        DeviceInfo pc = *f.controller->pcInfo();
        pc.address = u"127.0.0.1"_s;
        pc.port = quint16(f.controller->port());
        // The roles are reversed here: the phone is the sending side, and its token is built from
        // the fingerprint that phoneOnline paired.
        const Core::Transfer::Sender sender(phone, [](const DeviceInfo&) {
            return std::optional(u"token-"_s + TestSupport::testIdentity().fingerprint());
        });
        QList<Core::Transfer::SendItem> items;
        for (const QString& path : paths)
            items.append(Core::Transfer::SendItem::fromPath(path));
        // Fatal gtest assertions need a function that returns void, which is why this helper gives
        // nothing back.
        ASSERT_EQ(TestSupport::failureText(sender.sendFiles(pc, items, {})), std::nullopt);
        // Compares the total number of received files with this batch, so the helper has to be
        // used on a controller that has received nothing yet.
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return f.controller->quickSend().receivedFiles().size() == paths.size(); },
                                   UiTest::DEADLINE));
    }

    // A picture and four files of other kinds.
    QStringList sampleFiles()
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor(0x2E, 0x7D, 0x9A));
        QStringList paths{m_files.filePath(u"tramonto.png"_s)};
        picture.save(paths.first());
        // A name without an extension, a long name with spaces, and three further kinds; with the
        // picture that makes five paths, the picture first and the PDF last.
        for (const char* name : {"README", "vacanze al mare con gli amici.mp4", "vocale.opus", "ricevuta.pdf"}) {
            paths.append(m_files.filePath(QString::fromUtf8(name)));
            TestSupport::writeFile(paths.last(), "dati");
        }
        return paths;
    }

    // Members are destroyed from last to first, so the context goes before the navigation, and
    // both go before the fixture that owns the controller. Keep this order.
    ScreenFixture f;
    std::unique_ptr<Pc::Screens::HomeNavigation> m_navigation;
    std::unique_ptr<Pc::Ui::HomeContext> m_context;
    QTemporaryDir m_files;
};

TEST_F(QuickSendPageTest, TheSendPanelFollowsPairingAndThePhonesOnline)
{
    // The list is emptied so that the page starts from the state with no paired phone, whatever
    // the fixture prepared.
    f.controller->phones().recordForTests().pairedPhones.clear();
    auto page = show();
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Abbina prima il telefono con il QR code (sezione Home)."_s));

    // Paired but not yet online: the panel says it is looking for the phone, and notes cannot be
    // sent.
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    page->refresh(HomeChange::PairedPhones);
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Cerco il telefono…"_s));
    EXPECT_FALSE(page->notesPanel()->sendButton()->isEnabled());

    // A draft and the focus are placed before the phone comes online, to show that this refresh
    // leaves the notes field as it is.
    page->notesPanel()->field()->setPlainText(u"bozza"_s);
    page->notesPanel()->field()->setFocus();
    f.bringOnline(u"Pixel 8"_s, u"AA"_s);
    page->refresh(HomeChange::OnlinePhones);
    UiTest::settle();
    const QStringList texts = UiTest::visibleTexts(page.get());
    EXPECT_TRUE(texts.contains(u"Pixel 8"_s));
    EXPECT_TRUE(texts.contains(u"Trascina qui i file da inviare al telefono"_s));
    EXPECT_TRUE(texts.contains(u"Aggiungi file"_s));
    EXPECT_TRUE(texts.contains(u"Ancora niente. Dal telefono tocca \"Invia foto e video\" o \"Invia file\"."_s));
    EXPECT_TRUE(page->notesPanel()->sendButton()->isEnabled());
    EXPECT_EQ(page->notesPanel()->field()->toPlainText(), u"bozza"_s);
    EXPECT_TRUE(page->notesPanel()->field()->hasFocus());
}

TEST_F(QuickSendPageTest, ASendInProgressShowsItsLineAndLocksTheChoices)
{
    // The send stays open against this server until it is cancelled, which gives time to look at
    // the panel in the middle of it.
    TestSupport::SilentTlsServer silentPhone(TestSupport::testIdentity());
    phoneOnline(silentPhone.port());
    const QString photo = m_files.filePath(u"foto.jpg"_s);
    TestSupport::writeFile(photo, QByteArray(1000, 'j'));
    auto page = show();
    // Counted after the first show, so that only the rebuilds caused by the send are compared
    // below.
    const int builds = page->sendPanelBuilds();

    Core::runDetached(f.controller->quickSend().send({photo}), u"test"_s);
    // No wait is needed: the send must already be marked as running when runDetached returns.
    ASSERT_TRUE(f.controller->quickSend().state().sending);
    page->refresh(HomeChange::QuickSend);
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Invio di \"foto.jpg\"… 0%"_s));
    EXPECT_FALSE(UiTest::findByText(page.get(), u"Aggiungi file"_s)->isEnabled());
    EXPECT_FALSE(UiTest::findVisible<Pc::Ui::DropZone>(page.get())->isEnabled());

    f.controller->quickSend().cancelSend();
    // Cancelling only asks for the stop; the refresh has to come after the state has really
    // changed, or the panel would still show the send.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.controller->quickSend().state().sending; }, UiTest::DEADLINE));
    page->refresh(HomeChange::QuickSend);
    UiTest::settle();
    // One rebuild for the start and one for the end: with 1 build before, the count must be 3. A
    // higher number means the panel was rebuilt for no change.
    EXPECT_EQ(page->sendPanelBuilds(), builds + 2);
    EXPECT_TRUE(UiTest::findByText(page.get(), u"Aggiungi file"_s)->isEnabled());
}

TEST_F(QuickSendPageTest, ReceivedFilesAndNotesShowInTheSection)
{
    // The port is a mere filler here, because this test sends nothing to the phone.
    const DeviceInfo phone = phoneOnline(1);
    receiveFromPhone(phone, sampleFiles());
    const QDateTime now = QDateTime::currentDateTime();
    f.controller->quickSend().addNote({u"https://esempio.it/ricetta"_s, false, u"Pixel 8"_s, now.addSecs(-120)});
    f.controller->quickSend().addNote({u"Passo alle otto"_s, true, u"Pixel 8"_s, now});
    auto page = show();

    const QStringList texts = UiTest::visibleTexts(page.get());
    EXPECT_TRUE(texts.contains(u"5 file ricevuti"_s));
    EXPECT_TRUE(texts.contains(u"Passo alle otto"_s));
    EXPECT_TRUE(texts.contains(u"https://esempio.it/ricetta"_s));
    EXPECT_EQ(page->receivedCard()->tiles().size(), 5);
}

TEST_F(QuickSendPageTest, TheWaitForThePhonesAcceptShowsInTheLine)
{
    TestSupport::TestPhone phone;
    // The phone holds back its answer to the request, so the send stops at the point where the
    // user has to accept.
    phone.holdPrepares = true;
    f.addPhone(u"Pixel 8"_s, phone.fingerprint());
    f.controller->onDevice(phone.target(u"Pixel 8"_s));
    const QString photo = m_files.filePath(u"foto.jpg"_s);
    TestSupport::writeFile(photo, QByteArray(1000, 'j'));
    auto page = show();

    Core::runDetached(f.controller->quickSend().send({photo}), u"test"_s);
    // Unlike the sending flag, this state needs the request to reach the phone first, so it is
    // awaited.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return f.controller->quickSend().state().waitingFor.has_value(); },
                                       UiTest::DEADLINE));
    page->refresh(HomeChange::QuickSend);
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"In attesa che Pixel 8 accetti i file…"_s));
    UiTest::shoot(page.get(), u"quicksend-waiting-accept"_s);

    f.controller->quickSend().cancelSend();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.controller->quickSend().state().sending; }, UiTest::DEADLINE));
    // The local state alone is not enough: the phone must be told too, or it would go on asking
    // the user about a send that has ended.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !phone.cancels.isEmpty(); }, UiTest::DEADLINE));
    page->refresh(HomeChange::QuickSend);
    UiTest::settle();
    EXPECT_FALSE(UiTest::visibleTexts(page.get()).contains(u"In attesa che Pixel 8 accetti i file…"_s));
}

TEST_F(QuickSendPageTest, ThePinDialogSaysAWrongPinAndGivesWhatWasTyped)
{
    auto page = show();
    // Two levels of optional: the outer one is empty until the dialog has answered, the inner one
    // is empty when the user cancelled.
    std::optional<std::optional<QString>> typed;
    // A coroutine lambda reaches its captures through the lambda object, so ask must stay a named
    // variable that outlives both runs.
    const auto ask = [&](bool wrongBefore) -> QCoro::Task<> {
        typed = co_await Pc::Ui::askForPin(page.get(), u"Pixel 8"_s, wrongBefore);
    };
    Core::runDetached(ask(true), u"test"_s);
    UiTest::settle();
    auto* dialog = UiTest::findVisible<Pc::Ui::PinDialog>(page.get());
    ASSERT_NE(dialog, nullptr);
    const QStringList texts = UiTest::visibleTexts(dialog);
    EXPECT_TRUE(texts.contains(u"Il PIN non è giusto. Riprova."_s));
    EXPECT_TRUE(
        texts.contains(u"Pixel 8 chiede un PIN per ricevere i file. Lo vedi sullo schermo dell'altro dispositivo."_s));
    UiTest::shoot(dialog, u"quicksend-pin"_s);
    // The outer blanks are typed on purpose: " 4321 " has to come back as "4321".
    dialog->field()->setText(u" 4321 "_s);
    UiTest::findByText(dialog, u"Invia"_s)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return typed.has_value(); }, UiTest::DEADLINE));
    EXPECT_EQ(*typed, u"4321"_s);

    // Empties the outer level, otherwise the wait of the second round would end at once on the
    // first answer.
    typed.reset();
    Core::runDetached(ask(false), u"test"_s);
    UiTest::settle();
    dialog = UiTest::findVisible<Pc::Ui::PinDialog>(page.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(UiTest::visibleTexts(dialog).contains(u"Il PIN non è giusto. Riprova."_s));
    UiTest::findByText(dialog, u"Annulla"_s)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return typed.has_value(); }, UiTest::DEADLINE));
    // The outer value is present and the inner one is empty: the dialog answered, and the answer
    // was a cancel.
    EXPECT_EQ(*typed, std::nullopt);
}

// The section as the user sees it, for the review of its look.
class QuickSendShots : public QuickSendPageTest {};

TEST_F(QuickSendShots, PhoneOnlineSendingNotesAndReceivedTiles)
{
    TestSupport::SilentTlsServer silentPhone(TestSupport::testIdentity());
    const DeviceInfo phone = phoneOnline(silentPhone.port());
    auto page = show();
    UiTest::shoot(page.get(), u"quicksend-phone-online"_s);

    const QStringList paths = sampleFiles();
    // The files arrive before the send below starts, so the picture with notes and tiles shows no
    // send line.
    receiveFromPhone(phone, paths);
    const QDateTime now = QDateTime::currentDateTime();
    f.controller->quickSend().addNote({u"Il codice del cancello è 4711"_s, false, u"Pixel 8"_s, now.addSecs(-300)});
    f.controller->quickSend().addNote({u"Lista: pane, latte, uova"_s, true, u"Pixel 8"_s, now});
    page->refresh(HomeChange::QuickSend);
    UiTest::shoot(page.get(), u"quicksend-notes-received"_s);

    Core::runDetached(f.controller->quickSend().send({paths.first(), paths.last()}), u"test"_s);
    page->refresh(HomeChange::QuickSend);
    // Returns to the top, where the send panel is, before the picture is taken.
    page->verticalScrollBar()->setValue(0);
    UiTest::shoot(page.get(), u"quicksend-sending"_s);
    // The send would otherwise still be running when the fixture takes down the controller and the
    // server.
    f.controller->quickSend().cancelSend();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.controller->quickSend().state().sending; }, UiTest::DEADLINE));
}

} // namespace
