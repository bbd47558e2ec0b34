// `vellmora-phone serve` as a real process, paired with an in-process PC (TestPc) whose
// own sending code calls it: what the PC sends is printed, a refresh runs the backup that
// the PC's configuration requests, one backup asked for runs at a time, and a restore
// lists what the phone lacks.
#include "core/identity/identity.h"
#include "core/transfer/sender.h"
#include "phone/phonesettings.h"
#include "tests/phone/pccalls.h"
#include "tests/phone/testpc.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Identity::DeviceInfo;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Loads or creates the identity in `folder` and hands back just its fingerprint. An exception is
// swallowed and leaves the string empty, which SetUp then catches with its assertion. The folder
// is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<QString> createIdentityIn(QString folder)
{
    QString fingerprint;
    try {
        const Core::Identity::Identity made = co_await Core::Identity::Identity::loadOrCreateIn(folder);
        fingerprint = made.fingerprint();
    } catch (const std::exception&) {}
    co_return fingerprint;
}

// Starts a fresh phone process and a fresh PC for each test. SetUp writes identity, language,
// stored files and pairing to disk before the process starts, and the tests then follow the phone
// through its standard output.
class VellmoraPhoneServe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The phone's certificate, made here so that the PC can know it before the phone runs.
        m_phoneFingerprint = QCoro::waitFor(createIdentityIn(support()));
        ASSERT_FALSE(m_phoneFingerprint.isEmpty());
        m_pc = std::make_unique<TestPc>(m_phoneFingerprint);
        // The tests compare Italian output, so the language has to be on disk before the phone
        // starts.
        writeFile(support() + u"/language.txt"_s, "it");
        writeFile(storage() + u"/DCIM/a.jpg"_s, "foto");
        writeFile(storage() + u"/Android/media/com.whatsapp/WhatsApp/Databases/msgstore.db.crypt15"_s, "db");
        Phone::PhoneSettings settings = Phone::PhoneSettings::load(support());
        // The phone finds this PC already paired, under the same token that the tests pass to
        // PcCalls::command and to the Sender.
        settings.pairedPcs = {{m_pc->info().fingerprint,
                               u"PC di prova"_s,
                               TestPc::TOKEN,
                               {u"127.0.0.1"_s},
                               Core::IsoDateTime(QDateTime::currentDateTime())}};
        settings.save();

        // The port is picked here because both the command line and target() need to know it.
        m_port = TestSupport::freePort();
        QProcessEnvironment env = TestSupport::programEnvironment();
        // Values inherited from the environment of the test run must not reach the phone, which
        // gets its folder and port as arguments.
        env.remove(u"VELLMORA_PHONE_DIR"_s);
        env.remove(u"VELLMORA_PHONE_PORT"_s);
        m_phone.setProcessEnvironment(env);
        m_phone.start(TestSupport::binDir() + u"/vellmora-phone"_s,
                      {u"--support"_s, support(), u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s, u"--port"_s,
                       QString::number(m_port), u"--pc-port"_s, QString::number(m_pc->info().port), u"serve"_s});
        // Without this wait a test could call the phone before its port is open.
        ASSERT_TRUE(printed(u"In ascolto sulla porta %1."_s.arg(m_port))) << m_out.toStdString();
    }
    void TearDown() override
    {
        // A phone that never started or has already ended needs no stopping.
        if (m_phone.state() == QProcess::NotRunning)
            return;
        m_phone.terminate(); // Ctrl+C ends the server
        if (!waitUntil([this] { return m_phone.state() == QProcess::NotRunning; }, 10s)) {
            m_phone.kill();
            m_phone.waitForFinished(5000);
        }
    }

    QString support() const { return m_dir.path() + u"/phone"_s; }
    QString storage() const { return m_dir.path() + u"/storage"_s; }
    // Waits until the phone's standard output holds `text`.
    bool printed(const QString& text, std::chrono::milliseconds timeout = 30s)
    {
        return waitUntil(
            [&] {
                // Reading takes the output away from the process, so it is gathered in m_out. A
                // text that came during an earlier call therefore still matches, and waiting for a
                // second occurrence of the same text would return at once.
                m_out += QString::fromUtf8(m_phone.readAllStandardOutput());
                return m_out.contains(text);
            },
            timeout);
    }
    // Describes the phone as the PC's sending code needs it: loopback address, chosen port and the
    // fingerprint made in SetUp.
    DeviceInfo target() const
    {
        DeviceInfo phone;
        phone.alias = u"Telefono"_s;
        phone.fingerprint = m_phoneFingerprint;
        phone.address = u"127.0.0.1"_s;
        phone.port = m_port;
        return phone;
    }

    // Declared first and so destroyed last: the folder outlives the PC and the phone process,
    // which both work with it.
    QTemporaryDir m_dir;
    QString m_phoneFingerprint;
    std::unique_ptr<TestPc> m_pc;
    quint16 m_port = 0;
    QProcess m_phone;
    QString m_out;
};

TEST_F(VellmoraPhoneServe, PrintsTheFilesAndNotesThePcSends)
{
    const QString source = m_dir.path() + u"/pc/lista.txt"_s;
    writeFile(source, "pane, latte");
    const Core::Transfer::Sender sender(m_pc->info(), [](const DeviceInfo&) { return std::optional(TestPc::TOKEN); });

    EXPECT_EQ(TestSupport::failureText(sender.sendFiles(target(), {Core::Transfer::SendItem::fromPath(source)}, {})),
              std::nullopt);
    // The received file lands in a folder with the name that the pairing in SetUp gives the PC.
    const QString landed = support() + u"/ricevuti/PC di prova/lista.txt"_s;
    EXPECT_TRUE(printed(u"Ricevuto \"lista.txt\""_s)) << m_out.toStdString();
    // This does not wait: the path has to be in the output that the printed() call above has
    // already read.
    EXPECT_TRUE(m_out.contains(u"da PC di prova: "_s + landed)) << m_out.toStdString();
    EXPECT_EQ(TestSupport::readFile(landed), "pane, latte");

    EXPECT_EQ(TestSupport::failureText(sender.sendNote(target(), u"Passo alle otto"_s)), std::nullopt);
    EXPECT_TRUE(printed(u"Nota da PC di prova: Passo alle otto"_s)) << m_out.toStdString();
}

TEST_F(VellmoraPhoneServe, ARefreshRunsTheBackupThePcRequests)
{
    // Set before the refresh, since the command makes the phone fetch this answer.
    m_pc->configAnswer()["request"] = "whatsapp";

    // The 200 says that the command was accepted, not how it went; the outcome is read from the
    // output.
    EXPECT_EQ(PcCalls::command(target(), u"refresh"_s, m_pc->info(), TestPc::TOKEN), 200);
    EXPECT_TRUE(printed(u"Configurazione aggiornata da PC di prova."_s)) << m_out.toStdString();
    const QString folder = m_pc->phoneFolder(u"Telefono"_s);
    EXPECT_TRUE(printed(u"Backup completato"_s, 60s)) << m_out.toStdString();
    EXPECT_TRUE(QDir(folder + u"/Backup WhatsApp/WhatsApp"_s).exists());
    // The photo stays behind, so the requested kind ran and not a data backup.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/DCIM/a.jpg"_s));
}

TEST_F(VellmoraPhoneServe, ARefreshThatGetsNoConfigurationSaysSo)
{
    // The PC has forgotten this pairing: its configuration route refuses the phone's token.
    Phone::PhoneSettings settings = Phone::PhoneSettings::load(support());
    // The phone is already running, so this relies on it taking the changed token from disk: the
    // command below carries the new token and must get 200.
    settings.pairedPcs[0].token = u"dimenticato"_s;
    settings.save();
    m_pc->configAnswer()["request"] = "whatsapp";

    EXPECT_EQ(PcCalls::command(target(), u"refresh"_s, m_pc->info(), u"dimenticato"_s), 200);
    EXPECT_TRUE(printed(u"Configurazione non ricevuta da PC di prova."_s)) << m_out.toStdString();
    EXPECT_FALSE(m_out.contains(u"Configurazione aggiornata"_s)) << m_out.toStdString();
}

TEST_F(VellmoraPhoneServe, ABackupAskedForWhileAnotherStartsIsRefused)
{
    // The first backup waits while it looks for the PC, before anything is sent.
    m_pc->hold(Core::Transfer::Receiver::Route::Info);
    EXPECT_EQ(PcCalls::command(target(), u"data"_s, m_pc->info(), TestPc::TOKEN), 200);
    // Proves that the data backup is under way before the second command is sent; otherwise the
    // WhatsApp one might be first.
    ASSERT_TRUE(waitUntil([this] { return m_pc->heldRequests() == 1; }));
    // The refusal shows in the output alone, as the command itself still gets 200.
    EXPECT_EQ(PcCalls::command(target(), u"whatsapp"_s, m_pc->info(), TestPc::TOKEN), 200);
    EXPECT_TRUE(printed(u"Un backup è già in corso."_s, 10s)) << m_out.toStdString();
    m_pc->release();

    EXPECT_TRUE(printed(u"Backup completato"_s, 60s)) << m_out.toStdString();
    const QString folder = m_pc->phoneFolder(u"Telefono"_s);
    // The photo is there and the WhatsApp folder is not: the first backup finished, and the
    // refused one was not queued for later.
    EXPECT_TRUE(QFileInfo::exists(folder + u"/DCIM/a.jpg"_s));
    EXPECT_FALSE(QDir(folder + u"/Backup WhatsApp"_s).exists());
    // The count is still 1 after the release, so the refused backup added no held request.
    EXPECT_EQ(m_pc->heldRequests(), 1);
}

TEST_F(VellmoraPhoneServe, ARestoreListsTheBackedUpFilesThePhoneLacks)
{
    EXPECT_EQ(PcCalls::command(target(), u"data"_s, m_pc->info(), TestPc::TOKEN), 200);
    ASSERT_TRUE(printed(u"Backup completato"_s, 60s)) << m_out.toStdString();
    // Deleted after the backup has completed, so the PC has the file and the phone lacks it.
    ASSERT_TRUE(QFile::remove(storage() + u"/DCIM/a.jpg"_s));

    EXPECT_EQ(PcCalls::command(target(), u"restore"_s, m_pc->info(), TestPc::TOKEN), 200);
    EXPECT_TRUE(printed(u"Da ripristinare: 1 file."_s)) << m_out.toStdString();
    // The text stops at the opening bracket, which leaves what follows it unchecked.
    EXPECT_TRUE(printed(u"  DCIM/a.jpg -> "_s + storage() + u"/DCIM/a.jpg ("_s)) << m_out.toStdString();
}

} // namespace
