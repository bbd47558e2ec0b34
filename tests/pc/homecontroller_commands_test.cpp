/*
 * Tests the commands that the home controller on the PC sends to a paired phone, and what remains
 * when the phone does not take them. The fixture starts a real controller, pairs a test phone over
 * HTTPS and announces its address. Tests then change the phone's answer, or announce the same
 * fingerprint at the port of another server, and send commands again. The outcome is read from the
 * commands the phone received, the list of pending requests and the messages of the controller.
 */
#include "pc/homecontroller.h"

#include "core/appdatadir.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "tests/pc/commandphone.h"
#include "tests/support/plainlistener.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Json;
using Core::Schedule::BackupKind;
using Pc::HomeController;

namespace {

// Leaves each test with a running controller and one paired phone that accepts commands.
class HomeCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is set before the reset, so that the data folder looked up afterwards is
        // the temporary one.
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        TestSupport::writeFile(m_data.filePath(u"settings.json"_s),
                               Core::dumpJson({{"backupFolder", Core::toStd(m_data.filePath(u"backup"_s))},
                                               {"receiveFolder", Core::toStd(m_data.filePath(u"ricevuti"_s))}}));
        Pc::HomeOptions options;
        // Ports that are free at the moment let test programs run side by side without meeting on
        // a fixed port.
        options.port = TestSupport::freePort();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::freeUdpPort();
        options.commandInactivityLimit = m_commandInactivity;
        m_controller = std::make_unique<HomeController>(options);
        QCoro::waitFor(m_controller->start());
        // A fatal failure in SetUp() makes the test framework skip the test body, so tests need
        // not check again that the controller runs.
        ASSERT_FALSE(m_controller->errorMessage());

        m_phone = std::make_unique<CommandPhone>(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
        m_phone->serveCommands();
        // The code comes straight from the controller, as if the phone had just scanned it.
        const Json body = {{"code", Core::toStd(m_controller->phones().pairingCode())},
                           {"info", m_phone->info().toJson()}};
        const auto paired = TestSupport::httpsRequest(quint16(m_controller->port()), "POST", "/api/vellmora/v1/pair",
                                                      Core::dumpJson(body), "Content-Type: application/json\r\n");
        ASSERT_TRUE(paired && paired->status == 200);
        // The token issued at pairing. Tests look for it in the commands and use it to speak as
        // the phone.
        m_token = Core::jsonString(*Core::parseJson(paired->body), "token");
        // Tells the controller where the phone listens. serveCommands() came earlier, so the
        // announced port already answers.
        m_controller->onDevice(m_phone->info());
    }

    // Every command runs all three kinds; each must end in time.
    bool allCommandsEnd(std::chrono::milliseconds deadline = 120s)
    {
        // The chain stops at the first command that misses the deadline, and the later ones are
        // then not even started. The deadline counts for each command, so with 120 s the whole
        // chain may take up to six minutes.
        return TestSupport::endsWithin(m_controller->requestBackup(BackupKind::Data), deadline)
               && TestSupport::endsWithin(m_controller->requestRestore(), deadline)
               && TestSupport::endsWithin(m_controller->notifyPhonesSettingsChanged(), deadline);
    }

    // Copied into the options by SetUp(), so a derived fixture has to change it in its
    // constructor. A change made in the test body comes too late.
    std::chrono::milliseconds m_commandInactivity = Pc::COMMAND_INACTIVITY_LIMIT;
    // Both folders are declared before the controller and the phone, so they are deleted after
    // those have gone.
    QTemporaryDir m_data;
    QTemporaryDir m_phones;
    std::unique_ptr<HomeController> m_controller;
    std::unique_ptr<CommandPhone> m_phone;
    QString m_token;
};

} // namespace

TEST_F(HomeCommandsTest, EachCommandCarriesKindDescriptorAndToken)
{
    QSignalSpy messages(m_controller.get(), &HomeController::shortMessage);
    // Each call is waited for, so the phone receives the commands in this order and the index in
    // `kinds` below matches.
    QCoro::waitFor(m_controller->requestBackup(BackupKind::WhatsApp));
    QCoro::waitFor(m_controller->requestRestore());
    QCoro::waitFor(m_controller->notifyPhonesSettingsChanged());

    ASSERT_EQ(m_phone->commands().size(), 3);
    const QStringList kinds{u"whatsapp"_s, u"restore"_s, u"refresh"_s};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kinds[i].toStdString());
        const Json& c = m_phone->commands()[i];
        EXPECT_EQ(Core::jsonString(c, "kind"), kinds[i]);
        // The token and the PC's own descriptor travel with each kind, the refresh included.
        EXPECT_EQ(Core::jsonString(c, "token"), m_token);
        EXPECT_EQ(c["info"], m_controller->pcInfo()->toJson());
    }
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());
    EXPECT_FALSE(m_controller->errorMessage());
    // Three commands but two messages, and the first one names the kind of backup that was asked
    // for.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].first().toString(), Core::tr(u"Fatto: il {a} sta partendo sul telefono."_s,
                                                       Core::Schedule::backupKindLabel(BackupKind::WhatsApp)));
}

TEST_F(HomeCommandsTest, APhoneThatRefusesKeepsTheRequestPendingAndRestoreReportsIt)
{
    // The phone can be reached but answers 503, which must count as not delivered.
    m_phone->setAnswerStatus(503);
    QCoro::waitFor(m_controller->requestBackup(BackupKind::Data));
    ASSERT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
    EXPECT_EQ(m_controller->phoneActivity().pendingRequests().first().kind, BackupKind::Data);
    QCoro::waitFor(m_controller->requestRestore());
    EXPECT_EQ(
        m_controller->errorMessage(),
        Core::tr(
            u"Il telefono non è raggiungibile: apri Vellmora+ sul telefono e collegalo al Wi-Fi di casa, poi riprova."_s));

    // Answering again takes the request off the waiting list.
    m_phone->setAnswerStatus(200);
    // Another kind than the one waiting: a command that gets through clears the earlier Data
    // request as well.
    QCoro::waitFor(m_controller->requestBackup(BackupKind::All));
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());
}

TEST_F(HomeCommandsTest, StopRefusesTheNextBackupSessionAndTellsThePhone)
{
    QCoro::waitFor(m_controller->requestBackup(BackupKind::Data));
    // The first backup was accepted, the second is refused and waits. Stop then has both a started
    // backup and a pending request to deal with.
    m_phone->setAnswerStatus(503);
    QCoro::waitFor(m_controller->requestBackup(BackupKind::Data));
    ASSERT_FALSE(m_controller->phoneActivity().pendingRequests().isEmpty());

    QCoro::waitFor(m_controller->stopBackup());
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());

    // A complete backup offer with the valid token, so the 409 below comes from the stop and not
    // from a missing pairing.
    const Json prepare = {{"info", m_phone->info().toJson()},
                          {"files",
                           {{"f0", {{"id", "f0"}, {"fileName", "a.jpg"}, {"size", 3}, {"fileType", "image/jpeg"}}}}},
                          {"vellmora", {{"token", Core::toStd(m_token)}, {"mode", "backup"}}}};
    const auto refused = TestSupport::httpsRequest(quint16(m_controller->port()), "POST",
                                                   "/api/localsend/v2/prepare-upload", Core::dumpJson(prepare),
                                                   "Content-Type: application/json\r\n");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);

    // The phone learns of the stop when it next fetches its configuration, with the fingerprint in
    // the query and the token in a header.
    const QByteArray target = "/api/vellmora/v1/config?fingerprint=" + m_phone->info().fingerprint.toUtf8();
    const auto config = TestSupport::httpsRequest(quint16(m_controller->port()), "GET", target, {},
                                                  "x-vellmora-token: " + m_token.toUtf8() + "\r\n");
    ASSERT_TRUE(config && config->status == 200);
    EXPECT_EQ((*Core::parseJson(config->body))["stopped"], true);
}

TEST_F(HomeCommandsTest, APhoneWithAnotherCertificateIsNotSentTheCommand)
{
    // It has an identity folder of its own and so another certificate, although the name is the
    // same.
    CommandPhone impostor(m_phones.filePath(u"b"_s), u"Pixel 7"_s);
    impostor.serveCommands();
    Core::Identity::DeviceInfo seen = m_phone->info();
    seen.port = impostor.info().port; // the paired phone's name and fingerprint, another server
    m_controller->onDevice(seen);
    QCoro::waitFor(m_controller->requestBackup(BackupKind::Apps));
    // The command must not arrive there. It stays pending for the real phone instead of being
    // counted as sent.
    EXPECT_TRUE(impostor.commands().isEmpty());
    ASSERT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
}

TEST_F(HomeCommandsTest, APhoneAnnouncedAsPlainHttpIsCommandedOverHttpsOnly)
{
    // Whoever sent the datagram listens there; the token must not reach it.
    TestSupport::PlainListener listener;
    Core::Identity::DeviceInfo forged = m_phone->info();
    forged.protocol = u"http"_s;
    forged.port = listener.port();
    m_controller->onDevice(forged);
    ASSERT_TRUE(allCommandsEnd());
    // At least one connection per command shows that the listener was really contacted. Without
    // this, the check that the token is absent would pass on an empty record.
    EXPECT_GE(listener.connections(), 3);
    EXPECT_TRUE(listener.onlyTlsHandshakes());
    EXPECT_FALSE(listener.received().contains(m_token.toUtf8()));
    // Of the three commands one is left waiting, in line with the other tests where an undelivered
    // backup is kept.
    EXPECT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
}

// The limit is set in the constructor because the framework runs it before SetUp(), which hands
// the value to the controller.
class HomeCommandsShortLimitTest : public HomeCommandsTest {
protected:
    // Long enough for a phone that answers at once, even on a busy machine.
    HomeCommandsShortLimitTest() { m_commandInactivity = 2s; }
};

TEST_F(HomeCommandsShortLimitTest, ASilentPhoneEndsEachCommandAtTheLimitAndTheNextCommandWorks)
{
    // It presents the paired phone's own identity, so the connection is not turned down for its
    // certificate and the silence that follows is what ends the command.
    TestSupport::SilentTlsServer silent(m_phone->identity());
    Core::Identity::DeviceInfo mute = m_phone->info();
    mute.port = silent.port();
    m_controller->onDevice(mute);
    // Remembers where the log ends now, so that a line from an earlier test cannot satisfy the
    // check below.
    const qint64 logFrom = TestSupport::logLength();
    ASSERT_TRUE(allCommandsEnd());
    EXPECT_GE(silent.handshakes(), 3);
    ASSERT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
    // The "2 s" in the line is the limit set by this fixture.
    EXPECT_TRUE(
        TestSupport::logContains(u"Il telefono Pixel 7 non risponde subito: nessun progresso con 127.0.0.1 da 2 s"_s,
                                 logFrom));

    // The working port is announced again. The next command must go through at once and also clear
    // the request left by the silent phone.
    m_controller->onDevice(m_phone->info());
    ASSERT_TRUE(TestSupport::endsWithin(m_controller->requestBackup(BackupKind::Data), 120s));
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());
    ASSERT_FALSE(m_phone->commands().isEmpty());
    EXPECT_EQ(Core::jsonString(m_phone->commands().last(), "kind"), u"data"_s);
}
