/*
 * Tests the home controller of the PC as a whole: pairing, phone configuration, notes, start and
 * stop, discovery, backup activity and restore folders. Tests act as a phone by sending real HTTPS
 * requests to the running controller, or call its notice methods (onDevice, onActivity,
 * onPhonesChanged) directly. They then compare the answers with the controller's settings, signals
 * and files on disk. The fixture prepares only the data folder and the settings. A test starts the
 * controller itself, because some need other options or a port that is already taken.
 */
#include "pc/homecontroller.h"

#include "core/appdatadir.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/pc/commandphone.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Schedule::BackupKind;
using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;
using Pc::HomeController;

namespace {

// Status 0 stands for no HTTP answer at all, and the body is null when it was missing or not JSON.
// Checks on a failed request therefore fail on the status instead of dereferencing nothing.
struct Answer {
    int status = 0;
    Json body;
};

class HomeControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the reset, so that the data folder looked up afterwards is the temporary one.
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        m_backupDir = m_data.filePath(u"backup"_s);
        const Json settings = {{"backupFolder", Core::toStd(m_backupDir)},
                               {"receiveFolder", Core::toStd(m_data.filePath(u"ricevuti"_s))}};
        // Written before the controller exists, so that its start already finds both folders.
        TestSupport::writeFile(m_data.filePath(u"settings.json"_s), Core::dumpJson(settings));
    }

    // The usual start, with free ports and discovery kept on the loopback. Tests that need an
    // occupied port or a hook of their own fill in HomeOptions themselves.
    void startController()
    {
        Pc::HomeOptions options;
        options.port = TestSupport::freePort();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::freeUdpPort();
        m_controller = std::make_unique<HomeController>(options);
        // The retention of the start sequence may end before start() returns: count it from here.
        m_startPruned = std::make_unique<QSignalSpy>(m_controller.get(), &HomeController::whatsAppPruned);
        QCoro::waitFor(m_controller->start());
    }

    // Holds the prune signals seen since before start(). It stays null in tests that build their
    // own controller.
    std::unique_ptr<QSignalSpy> m_startPruned;

    // Sends one request to the controller's HTTPS port. The JSON content type is added only when
    // there is a body, and `headers` must end each line with "\r\n". A given `client` identity is
    // shown as the client certificate.
    Answer call(const QByteArray& method, const QString& target, const std::optional<Json>& body = std::nullopt,
                const QByteArray& headers = {}, const Core::Identity::Identity* client = nullptr)
    {
        const auto raw = TestSupport::httpsRequest(quint16(m_controller->port()), method, target.toUtf8(),
                                                   body ? Core::dumpJson(*body) : QByteArray(),
                                                   body ? "Content-Type: application/json\r\n" + headers : headers,
                                                   client);
        if (!raw)
            return {};
        return {raw->status, Core::parseJson(raw->body).value_or(Json())};
    }

    Json pairBody(const CommandPhone& phone, const QString& code)
    {
        return {{"code", Core::toStd(code)}, {"info", phone.info().toJson()}};
    }

    // Pairs with the current code, showing the phone's certificate, and returns its token.
    QString pair(const CommandPhone& phone)
    {
        // The code is read at the moment of the call, because a successful pairing replaces it.
        // Pairing two phones in a row works for that reason.
        const Answer a = call("POST", u"/api/vellmora/v1/pair"_s, pairBody(phone, m_controller->phones().pairingCode()),
                              {}, &phone.identity());
        EXPECT_EQ(a.status, 200);
        return Core::jsonString(a.body, "token");
    }

    // Fetches the configuration as the phone would, with the fingerprint in the query and the
    // token in a header. `extraQuery` is appended as it is, so it must start with "&" and be
    // percent-encoded already.
    Answer config(const CommandPhone& phone, const QString& token, const QString& extraQuery = {})
    {
        const QString target = u"/api/vellmora/v1/config?fingerprint="_s + phone.info().fingerprint + extraQuery;
        return call("GET", target, std::nullopt, "x-vellmora-token: " + token.toUtf8() + "\r\n");
    }

    // A backup report with fixed counts (3 files, 3000 bytes, 2 skipped), which the test of the
    // recorded backup looks up again. The default time makes the report current.
    BackupActivity activity(BackupState state, const QDateTime& updated = QDateTime::currentDateTime())
    {
        BackupActivity a;
        a.alias = u"Pixel 7"_s;
        a.state = state;
        a.filesSaved = 3;
        a.bytesSaved = 3000;
        a.skipped = 2;
        a.updated = updated;
        return a;
    }

    // The folders are declared before the controller, so they are removed after it has been
    // destroyed.
    QTemporaryDir m_data;
    QTemporaryDir m_phones;
    QString m_backupDir;
    std::unique_ptr<HomeController> m_controller;
};

} // namespace

TEST_F(HomeControllerTest, PairsWithTheCurrentCodeOnlyOnceAndReplacesAnEarlierPairing)
{
    startController();
    ASSERT_FALSE(m_controller->errorMessage());
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    const QString firstCode = m_controller->phones().pairingCode();

    // Pairs without showing a client certificate, unlike the pair() helper, so the code alone is
    // enough here.
    const Answer paired = call("POST", u"/api/vellmora/v1/pair"_s, pairBody(phone, firstCode));
    ASSERT_EQ(paired.status, 200);
    const QString firstToken = Core::jsonString(paired.body, "token");
    EXPECT_EQ(firstToken.size(), 48);
    EXPECT_EQ(Core::jsonString(paired.body["info"], "fingerprint"), m_controller->pcInfo()->fingerprint);
    EXPECT_EQ(paired.body["info"]["port"], m_controller->port()); // the port served, not 53317
    EXPECT_EQ(m_controller->pairLink()->port, m_controller->port());
    // A used code is replaced at once, and the link for the QR code has to carry the new one.
    EXPECT_NE(m_controller->phones().pairingCode(), firstCode);
    EXPECT_EQ(m_controller->pairLink()->code, m_controller->phones().pairingCode());
    // Pairing by itself puts the phone on the list and makes it the target for sending. No
    // onDevice() call was needed.
    EXPECT_EQ(m_controller->phoneActivity().onlinePhones().size(), 1);
    EXPECT_EQ(m_controller->quickSend().sendTarget()->fingerprint, phone.info().fingerprint);

    // The same phone with the same code, now used up: refused with 403 and a sentence for the user
    // in "vellmoraMessage".
    const Answer stale = call("POST", u"/api/vellmora/v1/pair"_s, pairBody(phone, firstCode));
    EXPECT_EQ(stale.status, 403);
    EXPECT_EQ(Core::jsonString(stale.body, "vellmoraMessage"),
              u"Il codice di abbinamento non è più valido: inquadra di nuovo il QR code sul PC."_s);

    EXPECT_FALSE(m_controller->errorMessage());
    const QString secondToken = pair(phone);
    EXPECT_EQ(m_controller->errorMessage(), u"Telefono Pixel 7 abbinato di nuovo"_s) << "the home screen's banner";
    // The second pairing replaces the first entry instead of adding one. Only the new token opens
    // the configuration afterwards, and the old one gets 403.
    ASSERT_EQ(m_controller->settings()->pairedPhones.size(), 1);
    EXPECT_EQ(m_controller->settings()->pairedPhones.first().token, secondToken);
    EXPECT_EQ(config(phone, secondToken).status, 200);
    EXPECT_EQ(config(phone, firstToken).status, 403);

    // The file on disk holds the pairing too.
    const auto stored = QCoro::waitFor(Pc::Settings::PcSettings::loadFrom(m_data.filePath(u"settings.json"_s)));
    EXPECT_EQ(stored.pairedPhones.size(), 1);
}

TEST_F(HomeControllerTest, TwoPhonesOfOneNameKeepTheirFilesApart)
{
    startController();
    CommandPhone first(m_phones.filePath(u"a"_s), u"Phone A"_s);
    CommandPhone second(m_phones.filePath(u"b"_s), u"Phone A"_s);
    QSignalSpy messages(m_controller.get(), &HomeController::shortMessage);
    // Both phones report the same alias but have separate identities, so they are two pairings and
    // not one repeated.
    const QString firstToken = pair(first);
    const QString secondToken = pair(second);
    ASSERT_EQ(messages.size(), 2);
    // The second phone gets a number after its name, and the same name serves as its backup folder
    // below.
    EXPECT_EQ(messages.last().first().toString(), u"Telefono \"Phone A (2)\" abbinato!"_s);

    // The same file, size and time from both: each phone's copy is asked for and kept.
    const Json offered = {
        {"f", {{"fileName", "DCIM/same.jpg"}, {"size", 5}, {"metadata", {{"modified", "2025-03-04T20:07:00.000Z"}}}}}};
    // The contents differ but both are 5 bytes long, so name, size and time in the two offers are
    // identical. Only the phone tells them apart.
    for (const auto& [phone, token, content] :
         {std::tuple{&first, firstToken, QByteArray("first")}, std::tuple{&second, secondToken, QByteArray("other")}}) {
        SCOPED_TRACE(content.toStdString());
        const Json body = {{"info", phone->info().toJson()},
                           {"vellmora", {{"mode", "backup"}, {"token", Core::toStd(token)}}},
                           {"files", offered}};
        const Answer prepared = call("POST", u"/api/localsend/v2/prepare-upload"_s, body);
        ASSERT_EQ(prepared.status, 200);
        const QString fileToken = Core::jsonString(prepared.body["files"], "f");
        // A file gets a token only if the PC wants it sent. An empty one would mean that the first
        // phone's copy was taken for this one.
        ASSERT_FALSE(fileToken.isEmpty()) << "not taken for the other phone's file";
        const QString target = u"/api/localsend/v2/upload?sessionId="_s + Core::jsonString(prepared.body, "sessionId")
                               + u"&fileId=f&token="_s + fileToken;
        // Sent without the call() helper, because the body is the raw file content and not JSON.
        const auto uploaded = TestSupport::httpsRequest(quint16(m_controller->port()), "POST", target.toUtf8(), content);
        ASSERT_TRUE(uploaded);
        EXPECT_EQ(uploaded->status, 200);
    }
    EXPECT_EQ(TestSupport::readFile(m_backupDir + u"/Phone A/DCIM/same.jpg"_s), "first");
    EXPECT_EQ(TestSupport::readFile(m_backupDir + u"/Phone A (2)/DCIM/same.jpg"_s), "other");
}

TEST_F(HomeControllerTest, ATokenOfAnotherPhoneAuthorisesNothing)
{
    startController();
    CommandPhone a(m_phones.filePath(u"a"_s), u"Pixel"_s);
    CommandPhone b(m_phones.filePath(u"b"_s), u"Galaxy"_s);
    // Both phones are paired, so the refusal below can only come from the token not belonging to
    // the fingerprint.
    pair(a);
    const QString tokenB = pair(b);
    EXPECT_EQ(config(a, tokenB).status, 403);
    EXPECT_EQ(Core::jsonString(config(a, tokenB).body, "vellmoraMessage"), u"Questo telefono non è abbinato."_s);
    EXPECT_FALSE(m_controller->phones().authorize(a.info(), tokenB));
    EXPECT_FALSE(m_controller->phones().authorize(a.info(), std::nullopt));
    // The token is valid for its owner, which shows that the refusals above were not caused by a
    // bad token.
    EXPECT_EQ(config(b, tokenB).status, 200);
}

TEST_F(HomeControllerTest, ConfigurationMergesBothWaysAndAnswersInOrder)
{
    startController();
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    const QString token = pair(phone);
    const QString fp = phone.info().fingerprint;
    // One folder of the phone, one of another origin and one hidden. The answer below must list
    // the first two in order of name and leave out the hidden one.
    QDir().mkpath(m_backupDir + u"/Pixel 7"_s);
    QDir().mkpath(m_backupDir + u"/.nascosta"_s);
    QDir().mkpath(m_backupDir + u"/Altro"_s);

    // The PC changed the phone's folders later than the phone did.
    Core::Records::FolderChoice pcChoice;
    pcChoice.have = {u"DCIM"_s, u"Old"_s};
    pcChoice.off = {u"DCIM"_s};
    // 9 March is later than the 1 March of the phone's own choice further down, so the PC's
    // selection has to win.
    pcChoice.u = Core::IsoDateTime(QDateTime(QDate(2025, 3, 9), QTime(10, 0)));
    // Put straight into the record, as there is no user here to change it through the program.
    m_controller->phones().recordForTests().phoneFolders.insert(fp, pcChoice);

    Core::Schedule::ScheduleConfig phoneSchedule;
    // Hour 21 is the mark to look for: it must come back in the answer and be found in the stored
    // settings.
    phoneSchedule.hour = 21;
    phoneSchedule.updated = Core::IsoDateTime(QDateTime(QDate(2025, 3, 8), QTime(10, 0)));
    const Json fold = {{"have", {"DCIM", "Pictures"}},
                       {"custom", Json::array()},
                       {"off", {"Pictures"}},
                       {"u", "2025-03-01T10:00:00.000"}};
    // JSON is full of characters with a meaning of their own in a URL, so it is percent-encoded
    // before it goes into the query.
    const auto encode = [](const Json& j) {
        return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(Core::dumpJson(j))));
    };
    const Answer a = config(phone, token, u"&sch="_s + encode(phoneSchedule.toJson()) + u"&fold="_s + encode(fold));
    ASSERT_EQ(a.status, 200);

    QStringList keys;
    for (const auto& item : a.body.items())
        keys << QString::fromStdString(item.key());
    // Compared as a list and not as a set, so the order of the keys in the answer is checked too.
    EXPECT_EQ(keys, (QStringList{u"schedule"_s, u"folders"_s, u"backups"_s, u"stopped"_s}));
    EXPECT_EQ(a.body["schedule"]["hour"], 21);
    // The phone receives the PC's choice exactly as it was, with "Old" still among its folders.
    EXPECT_EQ(a.body["folders"], pcChoice.toJson());
    EXPECT_EQ(a.body["backups"], Json({"Altro", "Pixel 7"}));
    EXPECT_EQ(a.body["stopped"], false);

    // What is stored is a mixture. The folders that exist come from the phone (DCIM and Pictures,
    // so "Old" is gone), while those switched off come from the later choice on the PC (DCIM, not
    // Pictures).
    const Core::Records::FolderChoice stored = m_controller->settings()->phoneFolders.value(fp);
    EXPECT_EQ(stored.have, (QStringList{u"DCIM"_s, u"Pictures"_s}));
    EXPECT_EQ(stored.off, QStringList{u"DCIM"_s});
    EXPECT_EQ(m_controller->settings()->scheduleFor(fp).hour, 21);
    // Saved in the background.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // The answer does not wait for the file, so it is read again and again until the new hour
        // shows up.
        const auto onDisk = QCoro::waitFor(Pc::Settings::PcSettings::loadFrom(m_data.filePath(u"settings.json"_s)));
        return onDisk.scheduleFor(fp).hour == 21;
    }));
}

TEST_F(HomeControllerTest, APendingRequestIsDeliveredByTheNextConfiguration)
{
    startController();
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    const QString token = pair(phone);
    QSignalSpy messages(m_controller.get(), &HomeController::shortMessage);
    // The phone is known but switched off: its address answers nothing.
    Core::Identity::DeviceInfo off = phone.info();
    // A port that was just free has nobody listening, so the connection fails as with a phone that
    // is off.
    off.port = TestSupport::freePort();
    m_controller->onDevice(off);

    QCoro::waitFor(m_controller->requestBackup(BackupKind::WhatsApp));
    // The undelivered backup is kept, and the user is told that it will start later.
    ASSERT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
    EXPECT_EQ(m_controller->phoneActivity().pendingRequests().first().kind, BackupKind::WhatsApp);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(
        messages.first().first().toString(),
        Core::tr(
            u"Il telefono non è raggiungibile adesso: il {a} partirà da solo entro circa 15 minuti, oppure subito se apri Vellmora+ sul telefono."_s,
            Core::Schedule::backupKindLabel(BackupKind::WhatsApp)));

    // The next configuration hands over the waiting request and takes it off the list, so a second
    // fetch no longer contains it. Otherwise the phone would start the same backup again each
    // time.
    const Answer first = config(phone, token);
    EXPECT_EQ(first.body["request"], "whatsapp");
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());
    EXPECT_FALSE(config(phone, token).body.contains("request"));
}

TEST_F(HomeControllerTest, NotesUpToTheLimitReachTheNotesList)
{
    startController();
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    const QString token = pair(phone);
    struct Case {
        const char* name;
        qsizetype length;
        int status;
    };
    // 100000 characters are accepted and 100001 are refused with 400, so the limit itself is still
    // allowed.
    for (const Case& c : {Case{"at the limit", 100'000, 200}, Case{"one over", 100'001, 400}}) {
        SCOPED_TRACE(c.name);
        const Json body = {{"info", phone.info().toJson()},
                           {"text", std::string(size_t(c.length), 'n')},
                           {"token", Core::toStd(token)}};
        EXPECT_EQ(call("POST", u"/api/vellmora/v1/note"_s, body).status, c.status);
    }
    // One note from two attempts: the longer one was refused as a whole, not shortened and stored.
    ASSERT_EQ(m_controller->quickSend().notes().size(), 1);
    EXPECT_EQ(m_controller->quickSend().notes().first().text.size(), 100'000);
    EXPECT_EQ(m_controller->quickSend().notes().first().peer, u"Pixel 7"_s);
    EXPECT_FALSE(m_controller->quickSend().notes().first().outgoing);
}

TEST_F(HomeControllerTest, ATakenPortGivesThePortMessageAndStartsNothing)
{
    // Keeps a port chosen by the system occupied for the whole test, so the controller cannot
    // listen on it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    Pc::HomeOptions options;
    options.port = holder.serverPort();
    m_controller = std::make_unique<HomeController>(options);
    QCoro::waitFor(m_controller->start());
    ASSERT_TRUE(m_controller->errorMessage());
    EXPECT_EQ(
        *m_controller->errorMessage(),
        Core::tr(
            u"Non riesco ad aprire la porta {a}. Forse Vellmora+ (o LocalSend) è già aperto: chiudilo e riapri questa app."_s,
            options.port));
    // The port must appear as plain digits, without the separators that number formatting might
    // put in.
    EXPECT_TRUE(m_controller->errorMessage()->contains(QString::number(options.port)));
}

TEST_F(HomeControllerTest, ATakenDiscoveryPortLeavesNoReceiverServing)
{
    // Discovery binds after the receiver listens; a port taken for datagrams alone must
    // not leave the receiver answering as if the PC were up.
    Pc::HomeOptions options;
    // The HTTPS port is free and only the discovery port is taken, so the failure arises in the
    // second step of the start.
    options.port = TestSupport::freePort();
    options.discoveryPort = TestSupport::freeUdpPort();
    QUdpSocket holder;
    // DontShareAddress keeps a second socket from joining this port, which discovery could
    // otherwise do.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, *options.discoveryPort, QUdpSocket::DontShareAddress));
    m_controller = std::make_unique<HomeController>(options);
    QCoro::waitFor(m_controller->start());
    ASSERT_TRUE(m_controller->errorMessage());
    // The message names the HTTPS port, although it was the discovery port that failed.
    EXPECT_TRUE(m_controller->errorMessage()->contains(QString::number(options.port)));
    EXPECT_EQ(m_controller->receiver(), nullptr);
    QTcpServer free;
    // Being able to listen here proves that the receiver let go of the port, which its null
    // pointer alone would not show.
    EXPECT_TRUE(free.listen(QHostAddress::AnyIPv4, quint16(options.port)));
    // Stopping after a failed start must still work and report success.
    EXPECT_TRUE(QCoro::waitFor(m_controller->stop()));
}

TEST_F(HomeControllerTest, StopRemovesTheDecryptedCopiesAndEndsTheReceiver)
{
    Pc::HomeOptions options;
    options.port = TestSupport::freePort();
    options.discoveryOnLoopbackForTests = true;
    // Counts the cleanups through the hook. The hook refers to this local, so the controller must
    // not outlive it.
    int cleanups = 0;
    options.removeLeftoverChatCopies = [&cleanups] { ++cleanups; };
    m_controller = std::make_unique<HomeController>(options);
    QCoro::waitFor(m_controller->start());
    ASSERT_FALSE(m_controller->errorMessage());
    EXPECT_EQ(cleanups, 1); // leftovers of an earlier run
    ASSERT_TRUE(m_controller->receiver());

    EXPECT_TRUE(QCoro::waitFor(m_controller->stop()));
    // One cleanup at the start and one at the stop.
    EXPECT_EQ(cleanups, 2);
    QTcpServer free;
    EXPECT_TRUE(free.listen(QHostAddress::AnyIPv4, quint16(options.port)));
    // Destroyed here, because the fixture would keep the controller, and with it the hook, beyond
    // the life of `cleanups`.
    m_controller.reset();
}

TEST_F(HomeControllerTest, DiscoveryKeepsItsOwnPortWhateverTheHttpsPort)
{
    // The port of a test run (53317 otherwise); --port N moves only the HTTPS server.
    const quint16 discoveryPort = TestSupport::freeUdpPort();
    const QByteArray before = qgetenv("VELLMORA_DISCOVERY_PORT");
    // options.discoveryPort stays unset in this test, so the environment variable is what decides.
    qputenv("VELLMORA_DISCOVERY_PORT", QByteArray::number(discoveryPort));
    Pc::HomeOptions options;
    options.port = TestSupport::freePort();
    options.discoveryOnLoopbackForTests = true;
    m_controller = std::make_unique<HomeController>(options);
    QCoro::waitFor(m_controller->start());
    // Restored right after the start and before the first assertion, so a failure cannot leave the
    // variable changed for later tests. A null value is taken to mean that it was not set.
    if (before.isNull())
        qunsetenv("VELLMORA_DISCOVERY_PORT");
    else
        qputenv("VELLMORA_DISCOVERY_PORT", before);
    ASSERT_FALSE(m_controller->errorMessage());

    // A peer announcing itself on the discovery port hears the PC's HTTPS port.
    QUdpSocket peer;
    // The peer uses the same port number as the PC but another loopback address, so each side
    // receives the datagrams meant for it.
    ASSERT_TRUE(peer.bind(QHostAddress(u"127.0.0.2"_s), discoveryPort, QUdpSocket::ShareAddress));
    Json announcement = Core::Identity::DeviceInfo().toJson();
    // A made-up fingerprint of the usual length, so the PC sees another device and not an echo of
    // itself.
    announcement["fingerprint"] = std::string(64, 'C');
    announcement["announce"] = true;
    peer.writeDatagram(Core::dumpJson(announcement), QHostAddress::LocalHost, discoveryPort);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return peer.hasPendingDatagrams(); }, std::chrono::seconds(30)));
    const Json answer = Core::parseJson(peer.receiveDatagram().data()).value_or(Json());
    EXPECT_EQ(answer["fingerprint"], Core::toStd(m_controller->pcInfo()->fingerprint));
    // The answer carries the HTTPS port, not the discovery port over which it was sent.
    EXPECT_EQ(answer["port"], options.port);
}

TEST_F(HomeControllerTest, AnEndedBackupIsRecordedAndOnlyACompletedOneStartsTheRetention)
{
    startController();
    // Waits for the retention of the start to finish before the second spy is created, or it would
    // be counted as the first case's run.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_startPruned->size() == 1; })); // the run at start
    QSignalSpy pruned(m_controller.get(), &HomeController::whatsAppPruned);

    struct Case {
        const char* name;
        QList<BackupState> reports;
        std::optional<bool> ok;
        int retentionRuns;
    };
    const Case cases[] = {
        {"completed", {BackupState::Running, BackupState::Running, BackupState::Done, BackupState::Done}, true, 1},
        {"stopped from the PC", {BackupState::Running, BackupState::Interrupted}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the record checked below comes from this case and is not left over from
        // the one before.
        m_controller->phones().recordForTests().lastBackup.reset();
        pruned.clear();
        for (BackupState s : c.reports)
            m_controller->onActivity(activity(s));
        ASSERT_TRUE(m_controller->settings()->lastBackup);
        const Json& last = *m_controller->settings()->lastBackup;
        // `ok` is dereferenced without a check, so each case has to give it a value.
        EXPECT_EQ(last["ok"], *c.ok);
        EXPECT_EQ(last["from"], "Pixel 7");
        EXPECT_EQ(last["files"], 3);
        EXPECT_EQ(last["bytes"], 3000);
        EXPECT_EQ(last["skipped"], 2);
        EXPECT_TRUE(Core::IsoDateTime::parse(Core::jsonString(last, "when")));
        if (c.retentionRuns > 0) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return pruned.size() == c.retentionRuns; }));
        }
        // Give a wrongly started run the chance to show up.
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        // Looked at again after the pause. This catches a second run from the repeated Done, and
        // any run at all after an interrupted backup.
        EXPECT_EQ(pruned.size(), c.retentionRuns);
    }
}

TEST_F(HomeControllerTest, BackupRunningFollowsTheAgeOfTheLastUpdate)
{
    startController();
    const QDateTime now = QDateTime::currentDateTime();
    // The last update is 29 s old and still counts as running. One second later it is 30 s old and
    // no longer does. The time is passed in, so the test need not wait.
    m_controller->onActivity(activity(BackupState::Running, now.addSecs(-29)));
    EXPECT_TRUE(m_controller->phoneActivity().backupRunningAt(now));
    EXPECT_FALSE(m_controller->phoneActivity().backupRunningAt(now.addSecs(1)));
    // A fresh update does not help once the state says that the backup has ended.
    m_controller->onActivity(activity(BackupState::Done, now));
    EXPECT_FALSE(m_controller->phoneActivity().backupRunningAt(now));
}

TEST_F(HomeControllerTest, TheClockChangeComesOnlyWhileAnActivityExists)
{
    startController();
    QSignalSpy changes(m_controller.get(), &HomeController::changed);
    // The signal carries a set of flags, so the clock is looked for as one bit among others.
    auto clockTicked = [&] {
        for (const auto& args : changes)
            if (args.first().value<Pc::HomeChanges>() & Pc::HomeChange::Clock)
                return true;
        return false;
    };
    const int interval = int(std::chrono::milliseconds(HomeController::REFRESH_INTERVAL).count());
    // With no activity, a full refresh interval and half a second more must pass without a clock
    // change. The wait's own result does not matter, as the check follows.
    TestSupport::waitUntil(clockTicked, std::chrono::milliseconds(interval + 500));
    EXPECT_FALSE(clockTicked());
    m_controller->onActivity(activity(BackupState::Running));
    // Up to four intervals are allowed, so that a slow machine does not fail the test.
    EXPECT_TRUE(TestSupport::waitUntil(clockTicked, std::chrono::milliseconds(interval * 4)));
}

TEST_F(HomeControllerTest, EachNoticeIsOneChangeNamingWhatItTouched)
{
    using Pc::HomeChange;
    startController();
    QSignalSpy changes(m_controller.get(), &HomeController::changed);
    struct Case {
        const char* name;
        BackupState state;
        Pc::HomeChanges expected;
    };
    // The cases run in order on one controller and each builds on the state left by the one
    // before. The second Running, for example, no longer changes the backup state.
    const Case cases[] = {
        {"a backup starts", BackupState::Running, HomeChange::Activity | HomeChange::BackupState},
        {"it progresses", BackupState::Running, HomeChange::Activity},
        {"it ends", BackupState::Done, HomeChange::Activity | HomeChange::BackupState | HomeChange::Settings},
        {"a late report", BackupState::Done, HomeChange::Activity},
        {"a second backup starts", BackupState::Running, HomeChange::Activity | HomeChange::BackupState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        m_controller->onActivity(activity(c.state));
        // One signal with all its flags joined, not one signal per flag, so that a listener
        // updates once.
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.first().first().value<Pc::HomeChanges>(), c.expected);
    }
}

TEST_F(HomeControllerTest, OnlyPairedPhonesSeenOnTheNetworkAreListed)
{
    startController();
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    CommandPhone stranger(m_phones.filePath(u"b"_s), u"Estraneo"_s);
    pair(phone);
    m_controller->onPhonesChanged();
    // The fingerprint is that of the paired phone but the type is desktop. It must be ignored, so
    // the address from the pairing stays in place.
    Core::Identity::DeviceInfo desktop = phone.info();
    desktop.deviceType = u"desktop"_s;
    desktop.address = u"10.0.0.9"_s;
    m_controller->onDevice(desktop);
    m_controller->onDevice(stranger.info());
    EXPECT_EQ(m_controller->phoneActivity().onlinePhones().first().address, u"127.0.0.1"_s);

    // The same phone at a new address updates its single entry instead of adding a second, and the
    // target for sending follows.
    Core::Identity::DeviceInfo moved = phone.info();
    moved.address = u"10.0.0.7"_s;
    m_controller->onDevice(moved);
    ASSERT_EQ(m_controller->phoneActivity().onlinePhones().size(), 1);
    EXPECT_EQ(m_controller->phoneActivity().onlinePhones().first().address, u"10.0.0.7"_s);
    EXPECT_EQ(m_controller->quickSend().sendTarget()->address, u"10.0.0.7"_s);

    // Emptying the record does not notify anyone by itself. onPhonesChanged() is what makes the
    // controller drop the phone from the list and as a target.
    m_controller->phones().recordForTests().pairedPhones.clear();
    m_controller->onPhonesChanged();
    EXPECT_TRUE(m_controller->phoneActivity().onlinePhones().isEmpty());
    EXPECT_FALSE(m_controller->quickSend().sendTarget());
}

// A paired phone reaches only its own folder, whatever alias it sends.
TEST_F(HomeControllerTest, RestoreFolderFollowsThePairingNotTheRequest)
{
    startController();
    CommandPhone phone(m_phones.filePath(u"a"_s), u"Pixel 7"_s);
    const QString token = pair(phone);
    // The request names another alias, but the folder returned is the one of the pairing that
    // fingerprint and token identify.
    const auto own = QCoro::waitFor(m_controller->restoreFolderFor(phone.info().fingerprint, token, u"Galaxy"_s));
    ASSERT_TRUE(own);
    EXPECT_EQ(QDir(*own).dirName(), u"Pixel 7"_s);
    // The folder lies directly below the backup folder, not deeper and not elsewhere. Both sides
    // go through QFileInfo so that they compare as absolute paths.
    EXPECT_EQ(QFileInfo(*own).absolutePath(), QFileInfo(m_backupDir).absoluteFilePath());
    // A wrong token gets no folder, even with the right fingerprint and alias.
    EXPECT_FALSE(QCoro::waitFor(m_controller->restoreFolderFor(phone.info().fingerprint, u"x"_s, u"Pixel 7"_s)));
}
