// The PC's quick send (its home controller, in this process) to a LocalSend-style phone
// whose user decides: the wait for the accept is shown and outlasts the idle limit, the
// user cancels it (the phone hears /cancel), and the phone's PIN is asked and sent.
#include "core/appdatadir.h"
#include "core/async.h"
#include "core/jsonutil.h"
#include "core/transfer/sender.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/quicksendtexts.h"
#include "tests/support/testphone.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::TestPhone;
using TestSupport::waitUntil;

namespace {

// Controller and phone share this process and its event loop, so a test has to wait through
// waitUntil or QCoro for either of them to make progress.
class QuickSendToLocalSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::setLanguage(u"it"_s);
        // The variable is set before the reset, and both come before the controller is built, so
        // that it works in this test's folder.
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        // The phone is written into the settings as already paired, under the fingerprint that
        // m_phone really has, so no pairing has to run first.
        Core::Json phone{{"fingerprint", Core::toStd(m_phone.fingerprint())},
                         {"alias", "Telefono di Anna"},
                         {"token", std::string(48, '5')},
                         {"ips", Core::Json::array({"127.0.0.1"})},
                         {"pairedAt", "2025-03-05T14:30:00.000"}};
        TestSupport::writeFile(m_data.filePath(u"settings.json"_s),
                               Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(m_data.filePath(u"backup"_s))},
                                                         {"receiveFolder", Core::toStd(m_data.filePath(u"ricevuti"_s))},
                                                         {"autostart", false},
                                                         {"pairedPhones", Core::Json::array({phone})}}));
        Pc::HomeOptions options;
        options.port = TestSupport::freePort();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::freeUdpPort();
        m_controller = std::make_unique<Pc::HomeController>(options);
        // Blocks until the start is complete; the device handed over next needs a running
        // controller.
        QCoro::waitFor(m_controller->start());
        // Introduces the phone by hand, so the test does not depend on discovery finding it.
        m_controller->onDevice(m_phone.target(u"Telefono di Anna"_s));
        ASSERT_TRUE(m_controller->quickSend().sendTarget());
        // An idle limit far below the time the phone's user takes to accept.
        Core::Transfer::Sender::Limits limits = m_controller->sender()->limits();
        // Only this limit changes; the others keep the values copied from the sender.
        limits.inactivity = 300ms;
        m_controller->sender()->setLimitsForTests(limits);
        m_file = m_data.filePath(u"foto.jpg"_s);
        TestSupport::writeFile(m_file, QByteArray(100'000, 'f'));
    }
    void TearDown() override { m_controller.reset(); }

    bool sendEnds()
    {
        // A send that has not begun looks the same as one that has ended, so this belongs after
        // the call to send().
        return waitUntil([this] { return !m_controller->quickSend().state().sending; }, 60s);
    }
    bool waitingShown()
    {
        return waitUntil([this] { return m_controller->quickSend().state().waitingFor.has_value(); }, 30s);
    }

    QTemporaryDir m_data;
    TestPhone m_phone;
    std::unique_ptr<Pc::HomeController> m_controller;
    QString m_file;
};

} // namespace

TEST_F(QuickSendToLocalSend, TheWaitForTheAcceptIsShownAndOutlastsTheIdleLimit)
{
    // The phone now keeps the offer unanswered until acceptHeld(), like a user who has not
    // decided.
    m_phone.holdPrepares = true;
    // Detached, because the test must act while the send is still waiting.
    Core::runDetached(m_controller->quickSend().send({m_file}), u"test"_s);
    ASSERT_TRUE(waitingShown());
    EXPECT_EQ(Pc::Screens::acceptWaitLine(*m_controller->quickSend().state().waitingFor),
              u"In attesa che Telefono di Anna accetti i file…"_s);
    // The hint comes a second after the offer, past the 300 ms idle limit: the offer still waits.
    EXPECT_EQ(m_phone.preparesWaiting(), 1);
    m_phone.acceptHeld();
    ASSERT_TRUE(sendEnds());
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_EQ(m_controller->quickSend().state().result, u"\"foto.jpg\" arrivati su Telefono di Anna."_s);
    // The hint must go once the phone has accepted, and a send that succeeds must not tell the
    // phone to cancel.
    EXPECT_FALSE(m_controller->quickSend().state().waitingFor);
    ASSERT_EQ(m_phone.uploads.size(), 1);
    EXPECT_EQ(m_phone.uploads.first().body.size(), 100'000);
    EXPECT_TRUE(m_phone.cancels.isEmpty());
}

TEST_F(QuickSendToLocalSend, CancellingTheWaitTellsThePhone)
{
    m_phone.holdPrepares = true;
    // The spy has to exist before the cancel, or it would miss the signal.
    QSignalSpy messages(m_controller.get(), &Pc::HomeController::shortMessage);
    Core::runDetached(m_controller->quickSend().send({m_file}), u"test"_s);
    ASSERT_TRUE(waitingShown());
    m_controller->quickSend().cancelSend();
    ASSERT_TRUE(sendEnds());
    // The cancel travels as a request of its own and may reach the phone after the sending flag
    // has dropped, hence a second wait.
    ASSERT_TRUE(waitUntil([this] { return !m_phone.cancels.isEmpty(); }, 30s));
    // Exactly one cancel, without a value: the phone never answered the offer, so there is nothing
    // from an answer to send back.
    EXPECT_EQ(m_phone.cancels, (QList<std::optional<QString>>{std::nullopt}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().first().toString(), u"Invio annullato."_s);
    // A cancel by the user is reported as a short message, not as an error.
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_TRUE(m_phone.uploads.isEmpty());
}

TEST_F(QuickSendToLocalSend, ThePhonesPinIsAskedAndSent)
{
    m_phone.pin = u"4321"_s;
    QList<bool> asked;
    // Answers 0000 at first and 4321 once told that the last PIN was wrong. It captures asked by
    // reference, so asked must live until the send has ended.
    const Pc::QuickSendService::PinPrompt prompt = [&](QString alias,
                                                       bool wrongBefore) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(alias, u"Telefono di Anna"_s);
        asked.append(wrongBefore);
        co_return wrongBefore ? u"4321"_s : u"0000"_s;
    };
    Core::runDetached(m_controller->quickSend().send({m_file}, prompt), u"test"_s);
    ASSERT_TRUE(sendEnds());
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    // Three offers: one without a PIN, which makes the phone ask, one with 0000, which it refuses,
    // and one with 4321, which it accepts. The two prompts in between saw wrongBefore as false and
    // then true.
    EXPECT_EQ(m_phone.pinsGiven, (QList<std::optional<QString>>{std::nullopt, u"0000"_s, u"4321"_s}));
    EXPECT_EQ(m_phone.uploads.size(), 1);

    // Without a window to ask in (the headless program), the send says what the phone wants.
    Core::runDetached(m_controller->quickSend().send({m_file}), u"test"_s);
    // The phone still has its PIN set, so this send meets the same demand with no prompt to answer
    // it.
    ASSERT_TRUE(sendEnds());
    EXPECT_EQ(m_controller->errorMessage(), u"Telefono di Anna chiede un PIN per ricevere i file."_s);
}
