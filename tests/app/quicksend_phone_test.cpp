// Quick send between the PC's home controller (in this process, its real receiver on
// loopback) and `vellmora-phone serve` as the phone: files and notes from the PC land on
// the phone, and a file and a note that the phone sends show up in the controller's lists.
#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "core/records/paireddevice.h"
#include "core/transfer/sender.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Identity::DeviceInfo;
using Pc::HomeChange;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// SetUp runs the phone program twice on one support folder: "pair" runs to its end and stores the
// pairing, then "serve" uses it and stays up for the test. The controller answers from this
// process, so waits here must keep the event loop running.
class QuickSendWithPhone : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::setLanguage(u"it"_s);
        // Has to come before the reset and the controller, so that the settings written below are
        // the ones it loads.
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        writeFile(m_data.filePath(u"settings.json"_s),
                  Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(m_data.filePath(u"backup"_s))},
                                            {"receiveFolder", Core::toStd(receiveDir())},
                                            {"autostart", false}}));
        writeFile(support() + u"/language.txt"_s, "it");
        Pc::HomeOptions options;
        options.port = TestSupport::freePort();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::programDiscoveryPort();
        m_controller = std::make_unique<Pc::HomeController>(options);
        QCoro::waitFor(m_controller->start());
        ASSERT_TRUE(m_controller->pairLink());
        auto link = *m_controller->pairLink();
        // The link's own addresses are replaced, so the phone reaches the PC over loopback
        // whatever network the machine has.
        link.ips = {u"127.0.0.1"_s};
        QProcess pairing;
        runPhone(pairing, {u"pair"_s, link.toUri()});
        // waitForFinished would block the event loop that the controller needs to answer the
        // pairing, and both sides would wait for each other.
        ASSERT_TRUE(waitUntil([&] { return pairing.state() == QProcess::NotRunning; }, 60s));
        ASSERT_EQ(pairing.exitCode(), 0) << pairing.readAllStandardOutput().toStdString();
        ASSERT_EQ(m_controller->settings()->pairedPhones.size(), 1);
        // The PC's own record of the phone. Its alias, fingerprint and token later let the test
        // speak as the phone.
        m_paired = m_controller->settings()->pairedPhones.first();

        // A second port, as the controller is already listening on its own.
        const quint16 port = TestSupport::freePort();
        runPhone(m_phone, {u"--port"_s, QString::number(port), u"serve"_s});
        // The PC hears of the phone only after the phone listens; a send before that would find
        // nobody.
        ASSERT_TRUE(printed(u"In ascolto sulla porta %1."_s.arg(port))) << m_out.toStdString();
        DeviceInfo phone;
        phone.alias = m_paired.alias;
        // Must equal the fingerprint stored at pairing, which ties this device to the paired
        // phone.
        phone.fingerprint = m_paired.fingerprint;
        phone.deviceType = u"mobile"_s;
        phone.address = u"127.0.0.1"_s;
        phone.port = port;
        m_controller->onDevice(phone);
        ASSERT_TRUE(m_controller->quickSend().sendTarget());
    }
    void TearDown() override
    {
        if (m_phone.state() != QProcess::NotRunning) {
            // SIGTERM first, so the phone can end by itself; it is killed only if it still runs
            // after 10 seconds.
            m_phone.terminate();
            if (!waitUntil([this] { return m_phone.state() == QProcess::NotRunning; }, 10s)) {
                m_phone.kill();
                m_phone.waitForFinished(5000);
            }
        }
        // The controller goes after the phone has ended and while the folders it uses still exist.
        m_controller.reset();
    }

    void runPhone(QProcess& process, const QStringList& args)
    {
        process.setProcessEnvironment(TestSupport::programEnvironment());
        // Pairing and serving get the same support folder, storage and name; with another folder,
        // serve would not find the pairing.
        process.start(TestSupport::binDir() + u"/vellmora-phone"_s,
                      QStringList{u"--support"_s, support(), u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s}
                          + args);
    }
    bool printed(const QString& text, std::chrono::milliseconds timeout = 30s)
    {
        return waitUntil(
            [&] {
                // Each read drains the pipe, so the text is gathered in m_out. A line that came
                // before the call is found as well.
                m_out += QString::fromUtf8(m_phone.readAllStandardOutput());
                return m_out.contains(text);
            },
            timeout);
    }
    // Where the phone stored a received file, found by its name.
    QString landedOnPhone(const QString& name) const
    {
        // Searches subfolders too, so a test need not know how the phone sorts what it receives.
        // An empty path means that no such file arrived. The name acts as a wildcard pattern.
        QDirIterator it(support() + u"/ricevuti"_s, {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    QString pcFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_pcFiles.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // The PC as the phone reaches it.
    DeviceInfo pcTarget() const
    {
        // A copy, so the loopback address does not change what the controller says about itself.
        DeviceInfo pc = *m_controller->pcInfo();
        pc.address = u"127.0.0.1"_s;
        pc.port = quint16(m_controller->port());
        return pc;
    }
    // The identity under which a Sender in the test poses as the phone. It has no address or port,
    // since it is only the sending side.
    DeviceInfo phoneSelf() const
    {
        DeviceInfo phone;
        phone.alias = m_paired.alias;
        phone.fingerprint = m_paired.fingerprint;
        phone.deviceType = u"mobile"_s;
        return phone;
    }
    // The progress shown after each change while the send runs.
    QList<double> sendAndWatch(const QStringList& paths)
    {
        QList<double> shown;
        // Context of the connection. Declared after shown, it is destroyed first, which cuts the
        // connection before the list goes away.
        QObject watcher;
        QObject::connect(m_controller.get(), &Pc::HomeController::changed, &watcher, [&](Pc::HomeChanges) {
            // Changes without a progress value are skipped, so an empty list means that no
            // progress was ever shown. The same value can appear twice when something else
            // changed.
            if (const auto& p = m_controller->quickSend().state().progress)
                shown.append(*p);
        });
        EXPECT_TRUE(TestSupport::endsWithin(m_controller->quickSend().send(paths), 120s));
        return shown;
    }

    QString support() const { return m_phoneDir.path() + u"/support"_s; }
    QString storage() const { return m_phoneDir.path() + u"/storage"_s; }
    QString receiveDir() const { return m_data.filePath(u"ricevuti"_s); }

    QTemporaryDir m_data;
    QTemporaryDir m_phoneDir;
    QTemporaryDir m_pcFiles;
    std::unique_ptr<Pc::HomeController> m_controller;
    Core::Records::PairedDevice m_paired;
    QProcess m_phone;
    QString m_out;
};

TEST_F(QuickSendWithPhone, DroppedFilesLandOnThePhoneAndAFolderIsLeftOut)
{
    const QString folder = m_pcFiles.filePath(u"cartella"_s);
    // Nothing else creates the folder: the test relies on writeFile making it for this file.
    pcFile(u"cartella/dentro.txt"_s, "non inviato");
    const QString a = pcFile(u"lista.txt"_s, "pane, latte");
    const QString b = pcFile(u"foto.jpg"_s, QByteArray(300'000, 'j'));

    // The folder stands between the two files, so skipping it must not stop the file after it.
    const QList<double> shown = sendAndWatch({a, folder, b});

    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_EQ(m_controller->quickSend().state().result, u"2 file arrivati su Telefono."_s);
    EXPECT_FALSE(m_controller->quickSend().state().sending);
    // The progress reaches 1.0 during the send and is cleared when it ends, which is why the
    // values are recorded on the way.
    EXPECT_FALSE(m_controller->quickSend().state().progress);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), 1.0);
    // Equal neighbours are allowed, because a change of something else repeats the current value.
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]);
    // Waits for the phone to report the last file before the folder is searched.
    EXPECT_TRUE(printed(u"Ricevuto \"foto.jpg\""_s)) << m_out.toStdString();
    EXPECT_EQ(readFile(landedOnPhone(u"lista.txt"_s)), "pane, latte");
    EXPECT_EQ(readFile(landedOnPhone(u"foto.jpg"_s)).size(), 300'000);
    EXPECT_TRUE(landedOnPhone(u"dentro.txt"_s).isEmpty());
}

TEST_F(QuickSendWithPhone, AFolderAloneIsRefusedAndEmptyFilesShowAllAtOnce)
{
    QDir().mkpath(m_pcFiles.filePath(u"vuota"_s));
    // Refused before any transfer: no progress appears, only the error text.
    EXPECT_TRUE(sendAndWatch({m_pcFiles.filePath(u"vuota"_s)}).isEmpty());
    EXPECT_EQ(m_controller->errorMessage(), u"Per ora si possono inviare solo file, non cartelle intere."_s);
    EXPECT_FALSE(m_controller->quickSend().state().result);

    const QList<double> shown = sendAndWatch({pcFile(u"vuoto.txt"_s, {})});
    ASSERT_FALSE(shown.isEmpty());
    // A total of zero bytes gives no fraction to work out, so the very first value shown is
    // already 1.0.
    EXPECT_EQ(shown.first(), 1.0);
    // The error from the refused folder must be gone after a send that succeeds.
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    EXPECT_EQ(m_controller->quickSend().state().result, u"\"vuoto.txt\" arrivati su Telefono."_s);
}

TEST_F(QuickSendWithPhone, ACancelledSendEndsWithoutAResultOrAnError)
{
    QFile big(m_pcFiles.filePath(u"video.mp4"_s));
    // resize sets the length of 536,870,912 bytes without the test writing them. The size keeps
    // the send going long enough for the cancel to land in the middle.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(512LL * 1024 * 1024));
    big.close();
    QSignalSpy messages(m_controller.get(), &Pc::HomeController::shortMessage);
    QObject watcher;
    QObject::connect(m_controller.get(), &Pc::HomeController::changed, &watcher, [&](Pc::HomeChanges) {
        // Cancels from inside the signal as soon as some bytes have gone out; no progress counts
        // as 0. Further changes may call cancelSend again, yet only one message is expected below.
        if (m_controller->quickSend().state().progress.value_or(0) > 0)
            m_controller->quickSend().cancelSend();
    });

    EXPECT_TRUE(TestSupport::endsWithin(m_controller->quickSend().send({big.fileName()}), 120s));

    EXPECT_FALSE(m_controller->quickSend().state().sending);
    EXPECT_FALSE(m_controller->quickSend().state().result);
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].first().toString(), u"Invio annullato."_s);
}

TEST_F(QuickSendWithPhone, NotesGoBothWays)
{
    // An empty result means the note was delivered; otherwise it holds the error text.
    EXPECT_EQ(QCoro::waitFor(m_controller->quickSend().sendNote(u"Passo alle otto"_s)), std::nullopt);
    // Checked in two pieces, so the PC's name printed between them does not matter.
    EXPECT_TRUE(printed(u"Nota da "_s)) << m_out.toStdString();
    EXPECT_TRUE(printed(u": Passo alle otto"_s)) << m_out.toStdString();
    ASSERT_EQ(m_controller->quickSend().notes().size(), 1);
    EXPECT_TRUE(m_controller->quickSend().notes().first().outgoing);
    EXPECT_EQ(m_controller->quickSend().notes().first().peer, u"Telefono"_s);

    // Gives the token that the PC stored at pairing, so the PC takes the sender for the paired
    // phone.
    const Core::Transfer::Sender phone(phoneSelf(), [this](const DeviceInfo&) { return std::optional(m_paired.token); });
    EXPECT_EQ(TestSupport::failureText(phone.sendNote(pcTarget(), u"Il codice è 4711"_s)), std::nullopt);
    // No wait is needed: by the time the sender has its answer, the note is in the list. New notes
    // go to the front, so first() is now the incoming one.
    ASSERT_EQ(m_controller->quickSend().notes().size(), 2);
    EXPECT_FALSE(m_controller->quickSend().notes().first().outgoing);
    EXPECT_EQ(m_controller->quickSend().notes().first().text, u"Il codice è 4711"_s);
}

TEST_F(QuickSendWithPhone, AFileFromThePhoneIsListedAsReceived)
{
    const QString source = pcFile(u"dal-telefono.pdf"_s, "%PDF-1.4");
    const Core::Transfer::Sender phone(phoneSelf(), [this](const DeviceInfo&) { return std::optional(m_paired.token); });
    EXPECT_EQ(TestSupport::failureText(phone.sendFiles(pcTarget(), {Core::Transfer::SendItem::fromPath(source)}, {})),
              std::nullopt);
    // The entry may appear only after the sender has its answer, hence the wait.
    ASSERT_TRUE(waitUntil([this] { return !m_controller->quickSend().receivedFiles().isEmpty(); }, 30s));
    const auto& file = m_controller->quickSend().receivedFiles().first();
    EXPECT_EQ(file.name, u"dal-telefono.pdf"_s);
    // "%PDF-1.4" is 8 bytes long.
    EXPECT_EQ(file.size, 8);
    EXPECT_EQ(file.from, u"Telefono"_s);
    EXPECT_EQ(readFile(file.path), "%PDF-1.4");
    // Once the file is listed, the status of the running reception must be gone.
    EXPECT_FALSE(m_controller->quickSend().receiveStatus());
}

TEST_F(QuickSendWithPhone, ANoteToAPhoneThatIsGoneFailsWithTheReachabilityText)
{
    m_phone.terminate();
    // Only the phone's exit frees its port; the controller still knows the device and so tries to
    // reach it.
    ASSERT_TRUE(waitUntil([this] { return m_phone.state() == QProcess::NotRunning; }, 30s));
    const auto failure = QCoro::waitFor(m_controller->quickSend().sendNote(u"ci sei?"_s));
    ASSERT_TRUE(failure);
    // Only the start of the text is compared; what follows the reachability message is left open.
    EXPECT_TRUE(failure->startsWith(u"Telefono non è raggiungibile"_s)) << failure->toStdString();
    // A note that did not arrive must not be listed as sent.
    EXPECT_TRUE(m_controller->quickSend().notes().isEmpty());
}

} // namespace
