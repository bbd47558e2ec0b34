// vellmora-phone with the PC's home controller in this process (its real receiver on
// loopback), for what the PC's screens do and show: ask for a WhatsApp backup, stop a
// backup and start it again, the backup card, the last backup and the connection light.
#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/backupcardview.h"
#include "pc/screens/hometexts.h"
#include "pc/settings/pcsettings.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>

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

class VellmoraPhoneWithController : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::setLanguage(u"it"_s);
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        writeFile(m_data.filePath(u"settings.json"_s),
                  Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(backupRoot())}, {"autostart", false}}));
        writeFile(support() + u"/language.txt"_s, "it");
        writeFile(storage() + u"/DCIM/a.jpg"_s, "foto");
        writeFile(storage() + u"/Android/media/com.whatsapp/WhatsApp/Databases/msgstore.db.crypt15"_s, "db");
        startController();
        ASSERT_TRUE(m_controller->pairLink());
        auto link = *m_controller->pairLink();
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

    // The PC's program starting (again) on its data folder, at the port it started on first
    // (the one its pairing link gave the phone).
    void startController()
    {
        m_controller.reset();
        if (m_port == 0)
            m_port = TestSupport::freePort();
        Pc::HomeOptions options;
        options.port = m_port;
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::programDiscoveryPort();
        options.clock = [this] { return QDateTime::currentDateTime().addSecs(m_clockShift); };
        m_controller = std::make_unique<Pc::HomeController>(options);
        QCoro::waitFor(m_controller->start());
    }

    QString support() const { return m_phone.path() + u"/support"_s; }
    QString storage() const { return m_phone.path() + u"/storage"_s; }
    QString backupRoot() const { return m_data.filePath(u"backup"_s); }
    QString phoneFolder() const { return backupRoot() + u"/Telefono"_s; }
    Core::Json phoneSettings() const
    {
        return Core::parseJson(readFile(support() + u"/settings.json"_s)).value_or(Core::Json());
    }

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

    // A file big enough to be under way when the test acts.
    void writeBigFile()
    {
        QByteArray big(256LL * 1024 * 1024, 'x');
        writeFile(storage() + u"/Movies/big.mp4"_s, big);
    }
    bool bigFileUnderWay() const
    {
        return waitUntil([&] { return QFileInfo(phoneFolder() + u"/Movies/big.mp4.part"_s).size() > 1024 * 1024; }, 60s);
    }
    Pc::Screens::BackupCardView card() const
    {
        return Pc::Screens::BackupCardView::of(*m_controller, QDateTime::currentDateTime());
    }
    QString phoneFingerprint() const { return m_controller->settings()->pairedPhones.first().fingerprint; }

    QTemporaryDir m_data;
    QTemporaryDir m_phone;
    qint64 m_clockShift = 0;
    quint16 m_port = 0;
    std::unique_ptr<Pc::HomeController> m_controller;
};

TEST_F(VellmoraPhoneWithController, ACompletedBackupShowsCompletedAndStartsTheRetention)
{
    QSignalSpy pruned(m_controller.get(), &Pc::HomeController::whatsAppPruned);
    QProcess run;
    start(run, {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(finish(run), 0) << run.readAllStandardOutput().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            return m_controller->phoneActivity().activity()
                   && m_controller->phoneActivity().activity()->state == Pc::HomeController::BackupState::Done;
        },
        30s));
    const auto view = card();
    EXPECT_EQ(view.title, Core::tr(u"Backup da {a} completato (ore {b})"_s, u"Telefono"_s,
                                   m_controller->phoneActivity().activity()->updated.toString(u"HH:mm"_s)));
    EXPECT_TRUE(view.lines.contains(u"1 file salvati (4 byte)."_s)) << view.lines.join(u'|').toStdString();
    EXPECT_TRUE(Pc::Screens::lastBackupLine(m_controller->settings()).startsWith(u"Ultimo backup effettuato il "_s));
    EXPECT_TRUE(m_controller->settings()->lastDoneByPhone.contains(phoneFingerprint()));
    EXPECT_TRUE(waitUntil([&] { return !pruned.isEmpty(); }, 30s)) << "the retention follows a completed backup";
}

// "Avvia ora" after "Interrompi": the stop no longer holds for the phone the user asks, and
// the interrupted run is never named as the last backup made.
TEST_F(VellmoraPhoneWithController, StartingAfterAStopBacksUp)
{
    writeBigFile();
    QProcess stopped;
    start(stopped, {u"run"_s});
    ASSERT_TRUE(bigFileUnderWay());
    QCoro::waitFor(m_controller->stopBackup());
    EXPECT_EQ(finish(stopped), 4);
    ASSERT_TRUE(waitUntil([&] { return !m_controller->phoneActivity().backupRunning(); }, 30s));
    EXPECT_TRUE(card().title.startsWith(u"Backup da Telefono interrotto"_s)) << card().title.toStdString();
    EXPECT_EQ(Pc::Screens::lastBackupLine(m_controller->settings()), u"Ultimo backup: non ancora fatto"_s);

    QCoro::waitFor(m_controller->requestBackup(Core::Schedule::BackupKind::Data));
    EXPECT_FALSE(m_controller->receiver()->stoppedByPc(phoneFingerprint()));
    QProcess again;
    start(again, {u"run"_s});
    EXPECT_EQ(finish(again), 0) << again.readAllStandardOutput().toStdString();
    EXPECT_EQ(QFileInfo(phoneFolder() + u"/Movies/big.mp4"_s).size(), 256LL * 1024 * 1024);
    ASSERT_TRUE(waitUntil(
        [&] { return m_controller->phoneActivity().activity()->state == Pc::HomeController::BackupState::Done; }, 30s));
    EXPECT_TRUE(Pc::Screens::lastBackupLine(m_controller->settings()).startsWith(u"Ultimo backup effettuato il "_s));
}

// The light follows whether the phone talks to the PC, not only discovery.
TEST_F(VellmoraPhoneWithController, APhoneThatTalksToThePcIsConnectedUntilItFallsSilent)
{
    const qint64 fresh = std::chrono::duration_cast<std::chrono::seconds>(Pc::HomeController::ONLINE_FRESH).count();
    EXPECT_TRUE(Pc::Screens::connectionLight(*m_controller).green) << "the phone has just paired";
    m_clockShift = fresh;
    EXPECT_FALSE(Pc::Screens::connectionLight(*m_controller).green) << "not heard since the pairing";
    QProcess run;
    start(run, {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(finish(run), 0) << run.readAllStandardOutput().toStdString();
    const auto light = Pc::Screens::connectionLight(*m_controller);
    EXPECT_TRUE(light.green);
    EXPECT_EQ(light.text, u"Connesso a Telefono"_s);
    m_clockShift += fresh;
    EXPECT_FALSE(Pc::Screens::connectionLight(*m_controller).green) << "not heard for a while";
}

TEST_F(VellmoraPhoneWithController, APcRequestRunsAWhatsAppOnlyBackup)
{
    // Not due by the schedule: only the request makes it run.
    Core::Json settings = phoneSettings();
    const QString pc = QString::fromStdString(settings["pairedPcs"][0]["fingerprint"].get<std::string>());
    settings["lastSuccessByPc"][Core::toStd(pc)] = Core::toStd(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    writeFile(support() + u"/settings.json"_s, Core::dumpJson(settings));

    QCoro::waitFor(m_controller->requestBackup(Core::Schedule::BackupKind::WhatsApp));
    ASSERT_EQ(m_controller->phoneActivity().pendingRequests().size(), 1);
    QProcess run;
    start(run, {u"run"_s});
    EXPECT_EQ(finish(run), 0) << run.readAllStandardOutput().toStdString();
    EXPECT_TRUE(m_controller->phoneActivity().pendingRequests().isEmpty());
    EXPECT_TRUE(QDir(phoneFolder() + u"/Backup WhatsApp/WhatsApp"_s).exists());
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/DCIM/a.jpg"_s));
    EXPECT_TRUE(phoneSettings()["lastBackup"].is_null());
}

TEST_F(VellmoraPhoneWithController, TheStopOnThePcEndsThePhonesRun)
{
    QByteArray big(256LL * 1024 * 1024, 'x');
    writeFile(storage() + u"/Movies/big.mp4"_s, big);
    big.clear();
    QProcess run;
    start(run, {u"run"_s});
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo(phoneFolder() + u"/Movies/big.mp4.part"_s).size() > 1024 * 1024; }, 60s));
    QCoro::waitFor(m_controller->stopBackup());
    EXPECT_EQ(finish(run), 4);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"stopped"_s)) << out.toStdString();
    const QString log = QString::fromUtf8(readFile(support() + u"/logs/vellmora.log"_s));
    EXPECT_TRUE(log.contains(u"[auto] Esito: Backup interrotto dal PC."_s)) << log.toStdString();
    EXPECT_FALSE(phoneSettings()["skippedSlot"].is_null());
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/Movies/big.mp4"_s));
}

// The chosen folder's disk is not connected: the home screen and the pages that show the
// backups say so, and never ask to pair the phone that is paired.
TEST_F(VellmoraPhoneWithController, AFolderWhoseDiskIsNotConnectedIsToldOnTheScreens)
{
    m_controller.reset();
    const QString onDisk = m_data.filePath(u"disk/Backup"_s);
    auto settings = Core::parseJson(readFile(m_data.filePath(u"settings.json"_s)));
    ASSERT_TRUE(settings);
    (*settings)["backupFolder"] = Core::toStd(onDisk);
    (*settings)["backupVolume"] = "fsid:0:1";
    writeFile(m_data.filePath(u"settings.json"_s), Core::dumpJson(*settings));
    startController();
    const QString reason = u"La cartella dei backup è su un disco non collegato: "_s + onDisk
                           + u". Collega il disco e riprova."_s;
    EXPECT_EQ(m_controller->backupFolderProblem(), reason);
    EXPECT_FALSE(m_controller->backupDir());
    const QString pairFirst = Core::tr(u"Abbina prima il telefono (sezione Home)."_s);
    EXPECT_EQ(Pc::Screens::backupsUnavailableText(*m_controller, pairFirst), reason);

    // The disk is back where the folder was chosen: the folder is used again.
    ASSERT_TRUE(QDir().mkpath(onDisk));
    m_controller->phones().recordForTests().backupVolume.reset();
    m_controller->forgetFolders();
    EXPECT_EQ(QCoro::waitFor(m_controller->backupDestination()), onDisk);
    EXPECT_FALSE(m_controller->backupFolderProblem());
    EXPECT_TRUE(m_controller->settings()->backupVolume) << "the volume of a folder in use is remembered";
}

// The PC restarts while the phone backs up: once the phone talks to the restarted PC with
// its token, the PC shows it connected, although discovery has not heard it since.
TEST_F(VellmoraPhoneWithController, APhoneBackingUpIsConnectedToThePcAfterItsRestart)
{
    writeBigFile();
    QProcess run;
    start(run, {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(bigFileUnderWay());
    startController();
    auto connected = [&] { return Pc::Screens::connectionLight(*m_controller).green; };
    // The phone may carry on with the restarted PC, or give up and be started again.
    waitUntil([&] { return connected() || run.state() == QProcess::NotRunning; }, 120s);
    QProcess again;
    QProcess* last = &run;
    if (!connected()) {
        ASSERT_EQ(run.state(), QProcess::NotRunning);
        start(again, {u"backup"_s, u"--kind"_s, u"data"_s});
        last = &again;
        EXPECT_TRUE(waitUntil(connected, 120s)) << "the phone's requests do not make it connected";
    }
    EXPECT_EQ(Pc::Screens::connectionLight(*m_controller).text, u"Connesso a Telefono"_s);
    finish(run);
    if (last == &again) {
        EXPECT_EQ(finish(again), 0) << again.readAllStandardOutput().toStdString();
    }
}

} // namespace
