// The scheduled driver with the desktop host and the real receiver on loopback (TestPc);
// the clock, the time limit and the discovery port and wait are the driver's test seams.
#include "phone/backupdriver.h"
#include "phone/backupstatusfile.h"
#include "phone/host/desktophost.h"
#include "phone/phonesettings.h"
#include "tests/phone/testpc.h"
#include "tests/support/plainlistener.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Identity::DeviceInfo;
using Phone::BackupDriver;
using Phone::PhoneSettings;
using TestSupport::writeFile;

namespace {

// The identity the phone runs under here. Each TestPc is built with the same string, and the
// discovery tests look for it among the fingerprints the announcer has heard.
const QString PHONE = u"PHONE00000000000000000000000000000000000000000000000000000000002"_s;

// Whatever has to survive from one run to the next lives in these members or in the files under
// m_support: each runOnce builds a new host and a new driver, so a second run knows the first only
// through the saved settings and status.
class BackupDriverTest : public ::testing::Test {
protected:
    // One photo and one WhatsApp database, so that a test can tell from the PC's folder which kind
    // of backup ran.
    void SetUp() override
    {
        m_config.storage = m_storage.path();
        m_config.deviceName = u"Telefono"_s;
        writeFile(m_storage.path() + u"/DCIM/a.jpg"_s, "foto");
        writeFile(m_storage.path() + u"/Android/media/com.whatsapp/WhatsApp/Databases/msgstore.db.crypt15"_s, "db");
    }
    QString support() const { return m_support.path(); }
    QString pcFingerprint() const { return TestPc::identity().fingerprint(); }

    // Replaces the paired PCs with this one, paired a day before m_now, and keeps the other saved
    // settings. It also records the receiver's port for runOnce, so a test that wants another port
    // must set m_pcPort after this call.
    void pairWith(TestPc& pc, std::function<void(PhoneSettings&)> change = {})
    {
        PhoneSettings settings = PhoneSettings::load(support());
        settings.pairedPcs = {
            {pcFingerprint(), u"PC di prova"_s, TestPc::TOKEN, {u"127.0.0.1"_s}, Core::IsoDateTime(m_now.addDays(-1))}};
        // Runs once the list is filled and before the save, so the change can rewrite the pairing
        // itself, as pairAtASilentAddress does with pairedPcs[0].
        if (change)
            change(settings);
        settings.save();
        m_pcPort = pc.info().port;
    }
    // Runs the driver once, from the state saved on disk, and returns its result. The members are
    // read at each call, so a test changes the clock, the port or the limits between two runs.
    QString runOnce(std::chrono::milliseconds timeLimit = std::chrono::minutes(8))
    {
        Phone::Host::DesktopHost host(m_config, support(), [this](const QString& line) { m_notices << line; });
        Phone::DriverOptions options;
        options.clock = [this] { return m_now; };
        options.timeLimit = timeLimit;
        options.discoveryWait = m_discoveryWait;
        options.discovery = discoveryOptions();
        // Copied so that the callback holds a plain value. It ignores its argument: every PC is
        // looked for on this one port.
        const int port = m_pcPort;
        options.pcPort = [port](const QString&) { return port; };
        options.onProgress = m_onProgress;
        options.pcLimits = m_pcLimits;
        BackupDriver driver(host, PHONE, options);
        // The 5 minutes are real time, unlike the driver's own limit. A run that hangs gives a
        // text that equals none of the results, so the test fails instead of blocking.
        return TestSupport::resultWithin(driver.runScheduledBackup(), 5min).value_or(u"(not ended)"_s);
    }

    // Used by the driver and by the announcers of the tests alike: they hear each other only on
    // the same port, with loopback allowed.
    Core::Transfer::Discovery::Options discoveryOptions() const
    {
        Core::Transfer::Discovery::Options options;
        options.port = m_discoveryPort;
        options.loopbackForTests = true;
        return options;
    }
    // The paired PC known only at an address where nothing answers.
    void pairAtASilentAddress(TestPc& pc)
    {
        pairWith(pc, [](PhoneSettings& s) { s.pairedPcs[0].ips = {SILENT}; });
        m_pcPort = TestSupport::freePort();
    }

    static inline const QString SILENT = QStringLiteral("127.0.0.9");
    QTemporaryDir m_storage;
    QTemporaryDir m_support;
    Phone::Host::DesktopHostConfig m_config;
    // Read once per test, then moved only by the test, so the dates it saves and the driver's
    // clock agree to the millisecond.
    QDateTime m_now = QDateTime::currentDateTime();
    int m_pcPort = 0;
    quint16 m_discoveryPort = TestSupport::freePort();
    // Zero unless a test needs discovery, so that the other tests don't wait for announcements.
    std::chrono::milliseconds m_discoveryWait{0};
    QStringList m_notices;
    std::function<void(const Phone::BackupProgress&, const QString&)> m_onProgress;
    Phone::PcLimits m_pcLimits;
};

TEST_F(BackupDriverTest, DoesNothingWithoutAPairedPc)
{
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_FALSE(QFileInfo::exists(support() + u"/backup_status.json"_s));
}

// A limit of 0 is used up at once: the run returns CONTINUE, lists the PC as pending and records
// no last backup. A success dated m_now then takes away the scheduled reason to run, so the copy
// made by the second run can only come from the pending list.
TEST_F(BackupDriverTest, TimeLimitMakesThePcPendingAndTheNextRunResumes)
{
    TestPc pc(PHONE);
    m_config.foreground = false;
    pairWith(pc);
    EXPECT_EQ(runOnce(std::chrono::milliseconds(0)), BackupDriver::CONTINUE);
    PhoneSettings settings = PhoneSettings::load(support());
    EXPECT_EQ(settings.resumePendingPcs, QStringList{pcFingerprint()});
    EXPECT_FALSE(settings.lastBackup);
    // Not due by the schedule any more, but the interrupted backup goes on.
    settings.lastSuccessByPc.insert(pcFingerprint(), Core::IsoDateTime(m_now));
    settings.save();
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    settings = PhoneSettings::load(support());
    EXPECT_TRUE(settings.resumePendingPcs.isEmpty());
    ASSERT_TRUE(settings.lastBackup);
    EXPECT_TRUE(settings.lastBackup->ok);
    EXPECT_TRUE(QFileInfo::exists(pc.phoneFolder(u"Telefono"_s) + u"/DCIM/a.jpg"_s));
    EXPECT_FALSE(BackupDriverTest::m_notices.contains(u"Nessun backup"_s));
}

// The success dated m_now means nothing is due, so what runs is only what the PC's configuration
// answer asks for. The photo stays behind, and a run of one kind doesn't count as the last backup.
TEST_F(BackupDriverTest, APcRequestRunsOnlyThatKindWhenNotDue)
{
    TestPc pc(PHONE);
    pc.configAnswer()["request"] = "whatsapp";
    pairWith(pc, [this](PhoneSettings& s) { s.lastSuccessByPc.insert(pcFingerprint(), Core::IsoDateTime(m_now)); });
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    const QString folder = pc.phoneFolder(u"Telefono"_s);
    EXPECT_TRUE(QDir(folder + u"/Backup WhatsApp/WhatsApp"_s).exists());
    EXPECT_FALSE(QFileInfo::exists(folder + u"/DCIM/a.jpg"_s));
    EXPECT_FALSE(PhoneSettings::load(support()).lastBackup);
}

// The stop goes through the status file in the support folder, not through the driver object. It
// is asked for while comparing, and the run must then note the current slot as skipped and record
// a last backup that is not ok.
TEST_F(BackupDriverTest, AUserStopSkipsTheSlot)
{
    TestPc pc(PHONE);
    pairWith(pc);
    const QString dir = support();
    m_onProgress = [dir](const Phone::BackupProgress& p, const QString&) {
        if (p.phase == Phone::BackupPhase::Comparing)
            Phone::BackupStatusFile(dir).requestStop();
    };
    EXPECT_EQ(runOnce(), BackupDriver::STOPPED);
    const PhoneSettings settings = PhoneSettings::load(support());
    // Computed from the same m_now the driver's clock returned; with the real time the two slots
    // could differ if one began in between.
    const auto slot = settings.schedule.lastSlot(m_now);
    ASSERT_TRUE(slot && settings.skippedSlot);
    EXPECT_EQ(settings.skippedSlot->dateTime(), *slot);
    ASSERT_TRUE(settings.lastBackup);
    EXPECT_FALSE(settings.lastBackup->ok);
    // The same slot is not started again.
    m_onProgress = {};
    // The callback was cleared first: left in place, it would stop a wrongly started second backup
    // too, and the missing photo would prove nothing.
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_FALSE(QFileInfo::exists(pc.phoneFolder(u"Telefono"_s) + u"/DCIM/a.jpg"_s));
}

TEST_F(BackupDriverTest, WarnsOnceADayWhenNoBackupSucceededForTooLong)
{
    m_config.allFilesAccess = false; // the run ends after the alert
    PhoneSettings settings = PhoneSettings::load(support());
    // Paired 30 days ago, far longer than the last success, so the 3 days in the notice can only
    // be counted from the success.
    settings.pairedPcs = {{pcFingerprint(), u"PC di prova"_s, TestPc::TOKEN, {}, Core::IsoDateTime(m_now.addDays(-30))}};
    // The success is 3 days and 1 hour old. With the clock 2 hours back its age is 2 days and 23
    // hours, which gives no notice; with the clock restored it is past 3 days and the notice
    // appears.
    settings.lastSuccessByPc.insert(pcFingerprint(), Core::IsoDateTime(m_now.addDays(-3).addSecs(-3600)));
    settings.save();

    m_now = m_now.addSecs(-7200); // just short of 3 days: nothing
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_TRUE(m_notices.isEmpty());
    m_now = m_now.addSecs(7200);
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_EQ(
        m_notices,
        QStringList{
            u"Nessun backup da 3 giorni: Accendi il PC con Vellmora+ e collegati al Wi-Fi di casa: il backup partirà da solo."_s});
    // A third run at the same time of the same day: the notice already given is not repeated,
    // though the driver is a new object and knows of it only from what was saved.
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_EQ(m_notices.size(), 1);
}

// The announcer plays the PC's side of discovery with its true port and fingerprint, while the
// saved address leads nowhere. The driver has to try that address, hear the PC, back up to it and
// save the address it was heard from ahead of the old one.
TEST_F(BackupDriverTest, APcSilentAtItsAddressesIsFoundByDiscoveryAndBackedUp)
{
    TestPc pc(PHONE);
    pairAtASilentAddress(pc);
    QStringList heard;
    Core::Transfer::Discovery announcer(
        pc.info(), [&heard](const DeviceInfo& device) { heard << device.fingerprint; }, discoveryOptions());
    announcer.start();
    m_discoveryWait = std::chrono::minutes(2); // a deadline: hearing the PC ends the wait
    // Marks the end of the log so far, so that lines written before this point can't satisfy the
    // check below.
    const qint64 logFrom = TestSupport::logLength();
    QElapsedTimer took;
    took.start();

    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    // Half of the 2 minute wait: a driver that sat out the whole wait before backing up would fail
    // here.
    EXPECT_LT(took.elapsed(), 60000);
    EXPECT_TRUE(heard.contains(PHONE));
    EXPECT_TRUE(TestSupport::logContains(u"PC di prova non risponde a 127.0.0.9"_s, logFrom));
    EXPECT_TRUE(QFileInfo::exists(pc.phoneFolder(u"Telefono"_s) + u"/DCIM/a.jpg"_s));
    // The address it was heard from goes first.
    const PhoneSettings settings = PhoneSettings::load(support());
    ASSERT_EQ(settings.pairedPcs.size(), 1);
    EXPECT_EQ(settings.pairedPcs[0].ips, (QStringList{u"127.0.0.1"_s, SILENT}));
    ASSERT_TRUE(settings.lastBackup);
    EXPECT_TRUE(settings.lastBackup->ok);
}

TEST_F(BackupDriverTest, AnotherPcHeardByDiscoveryIsNotTakenForThePairedOne)
{
    TestPc pc(PHONE);
    pairAtASilentAddress(pc);
    // It names the port where the paired PC's receiver answers, so a mix-up would back up.
    DeviceInfo stranger = pc.info();
    stranger.alias = u"Altro PC"_s;
    stranger.fingerprint = QString(64, u'E');
    QStringList heard;
    Core::Transfer::Discovery announcer(
        stranger, [&heard](const DeviceInfo& device) { heard << device.fingerprint; }, discoveryOptions());
    announcer.start();
    // Nothing that is heard ends this wait, so it runs to its end and is kept short.
    m_discoveryWait = std::chrono::milliseconds(1500);
    const qint64 logFrom = TestSupport::logLength();

    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    // Shows that discovery did work between the two sides. Without it the test would also pass if
    // no datagram had arrived at all.
    EXPECT_TRUE(TestSupport::waitUntil([&heard] { return heard.contains(PHONE); }));
    EXPECT_TRUE(TestSupport::logContains(u"Backup da fare ma PC di prova non è raggiungibile"_s, logFrom));
    EXPECT_FALSE(QDir(pc.phoneFolder(u"Telefono"_s)).exists());
    EXPECT_EQ(PhoneSettings::load(support()).pairedPcs.value(0).ips, QStringList{SILENT});
}

TEST_F(BackupDriverTest, APcAnnouncedAsPlainHttpIsBackedUpToOverHttpsOnly)
{
    // Whoever sent the datagram listens there; the token must not reach it.
    TestPc pc(PHONE);
    pairAtASilentAddress(pc);
    TestSupport::PlainListener listener;
    DeviceInfo forged = pc.info();
    // Only protocol and port differ from the real PC. The fingerprint is the paired one, so the
    // announcement is taken as coming from it and the driver does connect to the listener.
    forged.protocol = u"http"_s;
    forged.port = listener.port();
    Core::Transfer::Discovery announcer(forged, {}, discoveryOptions());
    announcer.start();
    m_discoveryWait = std::chrono::minutes(2); // a deadline: hearing the PC ends the wait

    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_GE(listener.connections(), 2); // the configuration, then the offer
    // Checked on what the listener received: the connections open with a TLS handshake, which a
    // plain listener can't complete, so no request and no token follows.
    EXPECT_TRUE(listener.onlyTlsHandshakes());
    EXPECT_FALSE(listener.received().contains(TestPc::TOKEN.toUtf8()));
    EXPECT_FALSE(QDir(pc.phoneFolder(u"Telefono"_s)).exists());
}

// The silent server shows the paired PC's own certificate, so the connection gets through the
// handshake and only the inactivity limit can end it. The expected text gives the 300 ms limit as
// 1 s.
TEST_F(BackupDriverTest, ASilentPcIsGivenUpAtTheInactivityLimit)
{
    TestPc pc(PHONE);
    TestSupport::SilentTlsServer silent(TestPc::identity());
    pairWith(pc);
    // Set after pairWith, which had stored the real receiver's port.
    m_pcPort = silent.port(); // its stored address: a PC that says nothing
    m_pcLimits.request = 300ms;
    const qint64 logFrom = TestSupport::logLength();
    EXPECT_EQ(runOnce(), BackupDriver::DONE);
    EXPECT_TRUE(
        TestSupport::logContains(u"PC di prova non risponde a 127.0.0.1: nessun progresso con 127.0.0.1 da 1 s"_s,
                                 logFrom));
    EXPECT_GE(silent.handshakes(), 1);

    // The configuration exchange with a PC that says nothing gives nothing, in time.
    Phone::Host::DesktopHost host(m_config, support(), [](const QString&) {});
    Phone::DriverOptions options;
    options.pcLimits = m_pcLimits;
    BackupDriver driver(host, PHONE, options);
    DeviceInfo mute = pc.info();
    mute.port = silent.port();
    const DeviceInfo me = QCoro::waitFor(driver.me());
    // Two results in one: the outer optional is empty if the exchange had not ended within 60 s,
    // the inner one is empty because the PC gave no configuration. The first must hold a value,
    // the second must not.
    const auto config = TestSupport::resultWithin(driver.exchangeConfig(mute,
                                                                        PhoneSettings::load(support()).pairedPcs.first(),
                                                                        me, m_now),
                                                  60s);
    ASSERT_TRUE(config);
    EXPECT_FALSE(*config);
    // One handshake at least came from the run above, so a second shows that this exchange really
    // reached the server.
    EXPECT_GE(silent.handshakes(), 2);
}

} // namespace
