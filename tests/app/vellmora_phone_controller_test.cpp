// vellmora-phone with the PC's home controller in this process (its real receiver on
// loopback), for what the PC's screens do: ask for a WhatsApp backup, stop a backup.
#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "pc/homecontroller.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Runs the PC's home controller inside the test process and the phone program as a child, so a
// test can call the controller directly and see what the phone does. SetUp prepares both sides'
// folders, starts the controller and pairs the phone with it over loopback. Afterwards the two
// sides meet through the receiver, and the tests read the outcome from the phone's exit code,
// settings, log and the backup folder. The controller can answer the phone only while this
// process's event loop runs, so waits on a phone process go through waitUntil().
class VellmoraPhoneWithController : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        // Drops a data folder remembered from an earlier test, so that the one just set in the
        // environment counts. Both steps come before the controller is created.
        Core::resetAppDataDirForTests();
        writeFile(m_data.filePath(u"settings.json"_s),
                  Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(backupRoot())}, {"autostart", false}}));
        writeFile(support() + u"/language.txt"_s, "it");
        writeFile(storage() + u"/DCIM/a.jpg"_s, "foto");
        writeFile(storage() + u"/Android/media/com.whatsapp/WhatsApp/Databases/msgstore.db.crypt15"_s, "db");
        Pc::HomeOptions options;
        options.port = TestSupport::freePort();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::programDiscoveryPort();
        m_controller = std::make_unique<Pc::HomeController>(options);
        QCoro::waitFor(m_controller->start());
        ASSERT_TRUE(m_controller->pairLink());
        auto link = *m_controller->pairLink();
        // Only the addresses are replaced: the phone then connects over loopback, and the rest of
        // the link stays as the controller issued it.
        link.ips = {u"127.0.0.1"_s};
        QProcess pairing;
        pairing.setProcessEnvironment(TestSupport::programEnvironment());
        pairing.start(TestSupport::binDir() + u"/vellmora-phone"_s,
                      {u"--support"_s, support(), u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s, u"pair"_s,
                       link.toUri()});
        ASSERT_TRUE(waitUntil([&] { return pairing.state() == QProcess::NotRunning; }, 60s));
        ASSERT_EQ(pairing.exitCode(), 0) << pairing.readAllStandardOutput().toStdString();
    }
    void TearDown() override { m_controller.reset(); }

    QString support() const { return m_phone.path() + u"/support"_s; }
    QString storage() const { return m_phone.path() + u"/storage"_s; }
    QString backupRoot() const { return m_data.filePath(u"backup"_s); }
    QString phoneFolder() const { return backupRoot() + u"/Telefono"_s; }
    // A missing or unreadable file gives a null Json, so a check for null also passes when the key
    // was never written.
    Core::Json phoneSettings() const { return Core::parseJson(readFile(support() + u"/settings.json"_s)).value_or(Core::Json()); }

    // Starts vellmora-phone; the caller waits for it with the event loop running.
    void start(QProcess& process, const QStringList& args)
    {
        process.setProcessEnvironment(TestSupport::programEnvironment());
        process.start(TestSupport::binDir() + u"/vellmora-phone"_s, QStringList{u"--support"_s, support()} + args);
    }
    // Returns -1 when the time runs out, after killing the process, so that it does not go on into
    // the next test.
    int finish(QProcess& process, std::chrono::milliseconds timeout = 120s)
    {
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitCode();
    }

    QTemporaryDir m_data;
    QTemporaryDir m_phone;
    std::unique_ptr<Pc::HomeController> m_controller;
};

TEST_F(VellmoraPhoneWithController, APcRequestRunsAWhatsAppOnlyBackup)
{
    // Not due by the schedule: only the request makes it run.
    Core::Json settings = phoneSettings();
    // SetUp paired one PC, so it is the first entry; its fingerprint is also the key of the last
    // success below.
    const QString pc = QString::fromStdString(settings["pairedPcs"][0]["fingerprint"].get<std::string>());
    settings["lastSuccessByPc"][Core::toStd(pc)] = Core::toStd(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    writeFile(support() + u"/settings.json"_s, Core::dumpJson(settings));

    QCoro::waitFor(m_controller->requestBackup(Core::Schedule::BackupKind::WhatsApp));
    ASSERT_EQ(m_controller->pendingRequests().size(), 1);
    QProcess run;
    start(run, {u"run"_s});
    EXPECT_EQ(finish(run), 0) << run.readAllStandardOutput().toStdString();
    // The run has used up the request, so a later run would not find it again.
    EXPECT_TRUE(m_controller->pendingRequests().isEmpty());
    EXPECT_TRUE(QDir(phoneFolder() + u"/Backup WhatsApp/WhatsApp"_s).exists());
    // The photo in DCIM stays out, since the request was for WhatsApp alone.
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/DCIM/a.jpg"_s));
    EXPECT_TRUE(phoneSettings()["lastBackup"].is_null());
}

TEST_F(VellmoraPhoneWithController, TheStopOnThePcEndsThePhonesRun)
{
    // 256 MiB, or 268,435,456 bytes, so that the copy is still going on when the stop comes.
    QByteArray big(256LL * 1024 * 1024, 'x');
    writeFile(storage() + u"/Movies/big.mp4"_s, big);
    big.clear();
    QProcess run;
    start(run, {u"run"_s});
    // More than 1 MiB in the part file proves that the upload is under way; a stop sent sooner
    // could find no backup to end.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(phoneFolder() + u"/Movies/big.mp4.part"_s).size() > 1024 * 1024; }, 60s));
    QCoro::waitFor(m_controller->stopBackup());
    // The stop from the PC has its own exit code, different from 0 for success.
    EXPECT_EQ(finish(run), 4);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"stopped"_s)) << out.toStdString();
    const QString log = QString::fromUtf8(readFile(support() + u"/logs/vellmora.log"_s));
    EXPECT_TRUE(log.contains(u"[auto] Esito: Backup interrotto dal PC."_s)) << log.toStdString();
    // A stop from the PC gives up the current slot, so the slot is recorded as skipped.
    EXPECT_FALSE(phoneSettings()["skippedSlot"].is_null());
    // An interrupted copy must not appear under its final name.
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/Movies/big.mp4"_s));
}

} // namespace
