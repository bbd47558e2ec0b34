// vellmora-phone against a real `vellmora --headless` on loopback, each in temporary
// folders: pairing from the link, backups of a fixture storage tree and the store they
// leave on the PC, resume after a killed phone, and a wrong PC certificate.
#include "core/identity/identity.h"
#include "core/jsonutil.h"
#include "core/transfer/pairlink.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

const QDateTime WA_DAY1(QDate(2024, 3, 7), QTime(2, 15));
const QDateTime WA_DAY2(QDate(2024, 3, 8), QTime(2, 15));

void touch(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QByteArray pattern(qint64 size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + (i * 7) % 253);
    return b;
}

// Relative paths of every file below a folder, "/"-separated.
QStringList filesBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

struct PhoneRun {
    int code = -1;
    QString out;
};

QProcessEnvironment phoneEnvironment(const QMap<QString, QString>& extra = {})
{
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.remove(u"VELLMORA_PHONE_DIR"_s);
    env.remove(u"VELLMORA_DATA_DIR"_s);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

void startPhone(QProcess& process, const QString& support, const QStringList& args,
                const QMap<QString, QString>& env = {})
{
    process.setProcessEnvironment(phoneEnvironment(env));
    process.start(TestSupport::binDir() + u"/vellmora-phone"_s, QStringList{u"--support"_s, support} + args);
}

PhoneRun runPhone(const QString& support, const QStringList& args, std::chrono::milliseconds timeout = 120s,
                  const QMap<QString, QString>& env = {})
{
    QProcess process;
    startPhone(process, support, args, env);
    PhoneRun run;
    const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.code = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

class VellmoraPhone : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = TestSupport::freePort();
        writeFile(pcData() + u"/language.txt"_s, "it");
        writeFile(pcData() + u"/settings.json"_s,
                  Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(backupRoot())}, {"autostart", false}}));
        writeFile(support() + u"/language.txt"_s, "it");
        buildStorage();
        startPc();
    }
    void TearDown() override
    {
        if (m_pc.state() != QProcess::NotRunning) {
            m_pc.kill();
            m_pc.waitForFinished(5000);
        }
    }

    QString pcData() const { return m_dir.path() + u"/pc"_s; }
    QString support() const { return m_dir.path() + u"/phone"_s; }
    QString storage() const { return m_dir.path() + u"/storage"_s; }
    QString backupRoot() const { return m_dir.path() + u"/backup"_s; }
    QString phoneFolder() const { return backupRoot() + u"/Telefono"_s; }
    QString wa() const { return storage() + u"/Android/media/com.whatsapp/WhatsApp"_s; }

    void buildStorage()
    {
        writeFile(storage() + u"/DCIM/Camera/a.jpg"_s, pattern(120000, 'a'));
        writeFile(storage() + u"/DCIM/.thumbnails/t.jpg"_s, "thumb");
        writeFile(storage() + u"/Pictures/p.png"_s, pattern(3000, 'p'));
        writeFile(storage() + u"/Custom/notes.txt"_s, "appunti");
        writeFile(storage() + u"/Android/data/com.example/secret.bin"_s, "segreto");
        writeFile(wa() + u"/Databases/msgstore.db.crypt15"_s, pattern(5000, 'm'));
        touch(wa() + u"/Databases/msgstore.db.crypt15"_s, WA_DAY1);
        writeFile(wa() + u"/Backups/wa.db.crypt15"_s, pattern(800, 'w'));
        writeFile(wa() + u"/Media/WhatsApp Images/IMG-1.jpg"_s, pattern(4000, 'i'));
        writeFile(m_dir.path() + u"/messages/sms.json"_s, R"([{"address":"123","body":"ciao","date":1,"dir":"in"}])");
        writeFile(m_dir.path() + u"/messages/chiamate.json"_s, "[]");
        writeFile(m_dir.path() + u"/messages/rubrica.json"_s, R"([{"name":"Anna","phones":["123"]}])");
        writeFile(m_dir.path() + u"/messages/rubrica.vcf"_s, "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n");
        writeFile(m_dir.path() + u"/apps/base.apk"_s, pattern(9000, 'b'));
        writeFile(m_dir.path() + u"/apps/split.apk"_s, pattern(700, 's'));
        writeFile(m_dir.path() + u"/apps/icon.png"_s, "PNG");
        writeFile(m_dir.path() + u"/apps/apps.json"_s,
                  R"([{"package":"com.example.app","label":"Esempio","versionName":"1.2","versionCode":42,)"
                  R"("apks":["base.apk","split.apk"],"icon":"icon.png"}])");
    }

    void startPc()
    {
        m_pcOutput.clear();
        const auto link = startHeadless(m_pc, m_pcOutput, pcData(), m_port);
        ASSERT_TRUE(link) << m_pcOutput.toStdString();
        m_link = *link;
    }
    // A `vellmora --headless` with its own data folder and port; its pairing link, pointed
    // at loopback (the link's own addresses are the machine's network interfaces).
    static std::optional<Core::Transfer::PairLink> startHeadless(QProcess& pc, QString& output, const QString& data,
                                                                 quint16 port)
    {
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.insert(u"VELLMORA_DATA_DIR"_s, data);
        env.remove(u"VELLMORA_PORT"_s);
        pc.setProcessEnvironment(env);
        pc.setProcessChannelMode(QProcess::MergedChannels);
        pc.start(TestSupport::binDir() + u"/vellmora"_s, {u"--headless"_s, u"--port"_s, QString::number(port)});
        static const QRegularExpression linkText(u"vellmoraplus://\\S+"_s);
        if (!waitUntil([&] {
                output += QString::fromUtf8(pc.readAll());
                return linkText.match(output).hasMatch();
            }, 30s))
            return std::nullopt;
        auto link = Core::Transfer::PairLink::fromUri(linkText.match(output).captured(0));
        if (link)
            link->ips = {u"127.0.0.1"_s};
        return link;
    }

    PhoneRun phone(const QStringList& args, std::chrono::milliseconds timeout = 120s) const
    {
        return runPhone(support(), args, timeout);
    }
    QString phoneLog() const { return QString::fromUtf8(readFile(support() + u"/logs/vellmora.log"_s)); }
    Core::Json phoneSettings() const { return Core::parseJson(readFile(support() + u"/settings.json"_s)).value_or(Core::Json()); }
    // The bytes the phone planned to send in its last backup, from its log.
    qint64 lastPlannedBytes() const
    {
        static const QRegularExpression planned(u"Da copiare: \\d+ file \\((\\d+) byte\\)"_s);
        qint64 last = -1;
        for (auto it = planned.globalMatch(phoneLog()); it.hasNext();)
            last = it.next().captured(1).toLongLong();
        return last;
    }
    // A file too big to be sent before the test acts, and the part file it leaves on the PC.
    QByteArray bigFile()
    {
        QByteArray big = pattern(256LL * 1024 * 1024, 'z');
        writeFile(storage() + u"/Movies/big.mp4"_s, big);
        return big;
    }
    QString bigPart() const { return phoneFolder() + u"/Movies/big.mp4.part"_s; }
    bool partHolds(qint64 bytes) const
    {
        return waitUntil([&] { return QFileInfo(bigPart()).size() > bytes; }, 60s);
    }
    static bool ended(QProcess& process, std::chrono::milliseconds timeout = 60s)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    }

    void pair()
    {
        const PhoneRun paired = phone({u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s, u"--messages"_s,
                                  m_dir.path() + u"/messages"_s, u"--apps"_s, m_dir.path() + u"/apps/apps.json"_s,
                                  u"pair"_s, m_link.toUri()});
        ASSERT_EQ(paired.code, 0) << paired.out.toStdString();
        ASSERT_TRUE(paired.out.contains(u"Abbinato a"_s));
        // The choices the phone's screens would make: one custom folder, one app.
        const QString path = support() + u"/settings.json"_s;
        auto settings = Core::parseJson(readFile(path));
        ASSERT_TRUE(settings);
        (*settings)["customFolders"] = Core::Json::array({"Custom"});
        (*settings)["enabledApps"] = Core::Json::array({"com.example.app"});
        writeFile(path, Core::dumpJson(*settings));
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_pc;
    QString m_pcOutput;
    Core::Transfer::PairLink m_link;
};

TEST_F(VellmoraPhone, PairsBacksUpAndSendsOnlyWhatChanged)
{
    pair();
    const PhoneRun first = phone({u"run"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    EXPECT_TRUE(phoneLog().contains(u"[auto] Backup automatico verso"_s));

    // The store: Part of shared storage at its own paths, the sources in their dated folders.
    const QStringList stored = filesBelow(phoneFolder());
    QStringList messages = stored.filter(u"Messaggi chiamate rubrica/"_s);
    ASSERT_EQ(messages.size(), 4) << stored.join(u"\n"_s).toStdString();
    const QString stamp = messages.first().section(u'/', 1, 1);
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d$"_s).match(stamp).hasMatch());
    QStringList expected{
        u".vellmora-indice.jsonl"_s,
        u"Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/IMG-1.jpg"_s,
        u"App/com.example.app/42/app.json"_s,
        u"App/com.example.app/42/base.apk"_s,
        u"App/com.example.app/42/icon.png"_s,
        u"App/com.example.app/42/split.apk"_s,
        u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/Backups/wa.db.crypt15"_s,
        u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/Databases/msgstore.db.crypt15"_s,
        u"Custom/notes.txt"_s,
        u"DCIM/Camera/a.jpg"_s,
        u"Pictures/p.png"_s,
    };
    for (const QString& name : {u"chiamate.json"_s, u"rubrica.json"_s, u"rubrica.vcf"_s, u"sms.json"_s})
        expected << u"Messaggi chiamate rubrica/"_s + stamp + u'/' + name;
    expected.sort();
    EXPECT_EQ(stored, expected);
    const QList<std::pair<QString, QString>> sameBytes{
        {u"DCIM/Camera/a.jpg"_s, storage() + u"/DCIM/Camera/a.jpg"_s},
        {u"Pictures/p.png"_s, storage() + u"/Pictures/p.png"_s},
        {u"Custom/notes.txt"_s, storage() + u"/Custom/notes.txt"_s},
        {u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/Databases/msgstore.db.crypt15"_s,
         wa() + u"/Databases/msgstore.db.crypt15"_s},
        {u"App/com.example.app/42/base.apk"_s, m_dir.path() + u"/apps/base.apk"_s},
        {u"App/com.example.app/42/icon.png"_s, m_dir.path() + u"/apps/icon.png"_s},
        {u"Messaggi chiamate rubrica/"_s + stamp + u"/rubrica.vcf"_s, m_dir.path() + u"/messages/rubrica.vcf"_s},
    };
    for (const auto& [rel, source] : sameBytes) {
        SCOPED_TRACE(rel.toStdString());
        EXPECT_EQ(readFile(phoneFolder() + u'/' + rel), readFile(source));
    }
    const auto app = Core::parseJson(readFile(phoneFolder() + u"/App/com.example.app/42/app.json"_s));
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)["apks"], Core::Json::array({"base.apk", "split.apk"}));
    EXPECT_EQ((*app)["versionCode"], 42);

    // Nothing changed: nothing is copied, everything is already there.
    const PhoneRun second = phone({u"backup"_s});
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(u"Backup completato: 0 file copiati (0 byte), 14 già presenti, 0 errori."_s))
        << second.out.toStdString();

    // One changed and one new file are the only ones sent.
    writeFile(storage() + u"/Pictures/p.png"_s, pattern(3100, 'q'));
    writeFile(storage() + u"/DCIM/Camera/b.jpg"_s, "nuova");
    const PhoneRun third = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(third.code, 0) << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(u"Backup completato: 2 file copiati"_s)) << third.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3100, 'q'));

    // The next day's WhatsApp backup: unchanged files become hard links of the earlier day's.
    writeFile(wa() + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s, pattern(5100, 'n'));
    touch(wa() + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s, WA_DAY2);
    const PhoneRun fourth = phone({u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_EQ(fourth.code, 0) << fourth.out.toStdString();
    const QString day1 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-07 02.15"_s;
    const QString day2 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-08 02.15"_s;
    for (const QString& rel : {u"/Backups/wa.db.crypt15"_s, u"/Databases/msgstore.db.crypt15"_s}) {
        SCOPED_TRACE(rel.toStdString());
        ASSERT_TRUE(QFileInfo::exists(day2 + rel));
        EXPECT_TRUE(std::filesystem::equivalent((day1 + rel).toStdString(), (day2 + rel).toStdString()));
    }
    EXPECT_EQ(readFile(day2 + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s), pattern(5100, 'n'));
    EXPECT_TRUE(fourth.out.contains(u"Backup completato: 1 file copiati"_s)) << fourth.out.toStdString();
}

TEST_F(VellmoraPhone, ResumesAFileFromThePcsOffsetAfterAKill)
{
    pair();
    const QByteArray big = bigFile();
    const QString part = bigPart();

    QProcess killed;
    startPhone(killed, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(1024 * 1024));
    killed.kill();
    killed.waitForFinished(10000);
    const qint64 held = QFileInfo(part).size();
    ASSERT_GT(held, 0);
    ASSERT_LT(held, big.size());

    // The killed run left its status "running"; a new run waits until it is 2 minutes old.
    const PhoneRun busy = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(busy.code, 1);
    EXPECT_TRUE(busy.out.contains(u"Un backup è già in corso."_s)) << busy.out.toStdString();
    auto status = Core::parseJson(readFile(support() + u"/backup_status.json"_s));
    ASSERT_TRUE(status);
    (*status)["updated"] = Core::toStd(QDateTime::currentDateTime().addSecs(-121).toString(Qt::ISODateWithMs));
    writeFile(support() + u"/backup_status.json"_s, Core::dumpJson(*status));

    const PhoneRun again = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    // Only what the PC did not hold went over the wire the second time.
    const qint64 lastPlanned = lastPlannedBytes();
    EXPECT_GT(lastPlanned, 0) << phoneLog().toStdString();
    // The PC may still have stored bytes in flight after the kill: at least what it held then
    // is not sent again.
    EXPECT_LT(lastPlanned, big.size() - 1024 * 1024 + 1024);
}

// The system ending the phone's program (Android stops a job the same way) is not the
// user's stop: the backup is resumed at the next run and its slot is not skipped.
TEST_F(VellmoraPhone, ASigtermDuringABackupStopsItAsAtTheTimeLimit)
{
    pair();
    const QByteArray big = bigFile();
    QProcess running;
    startPhone(running, support(), {u"run"_s});
    ASSERT_TRUE(partHolds(1024 * 1024));
    running.terminate();
    ASSERT_TRUE(ended(running));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 3);  // "continue"
    const Core::Json settings = phoneSettings();
    const Core::Json pending = settings.value("resumePendingPcs", Core::Json::array());
    ASSERT_EQ(pending.size(), 1u) << settings.dump();
    EXPECT_EQ(Core::fromStd(pending[0].get<std::string>()).toUpper(), m_link.fingerprint.toUpper());
    EXPECT_TRUE(settings.value("skippedSlot", Core::Json()).is_null());
    const auto status = Core::parseJson(readFile(support() + u"/backup_status.json"_s));
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["running"], false);
    EXPECT_TRUE(phoneLog().contains(u"[auto] Arresto richiesto dal sistema"_s));
    EXPECT_FALSE(phoneLog().contains(u"Backup automatico interrotto dall'utente"_s));  // the user's stop
    EXPECT_TRUE(QFileInfo::exists(bigPart()));

    const PhoneRun again = phone({u"run"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_TRUE(phoneLog().contains(u" (ripresa)"_s));
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    EXPECT_LT(lastPlannedBytes(), big.size() - 1024 * 1024 + 1024);
}

TEST_F(VellmoraPhone, ASigtermBeforeABackupEndsTheRunAtOnce)
{
    pair();
    // The PC is gone: the run looks for it on the network (for several seconds) when the
    // signal comes.
    m_pc.kill();
    m_pc.waitForFinished(10000);
    QProcess running;
    startPhone(running, support(), {u"run"_s});
    ASSERT_TRUE(waitUntil([&] { return phoneLog().contains(u"non risponde a 127.0.0.1"_s); }, 60s));
    running.terminate();
    ASSERT_TRUE(ended(running));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 3);
    EXPECT_FALSE(phoneLog().contains(u"Backup automatico verso"_s));
    EXPECT_EQ(phoneSettings().value("resumePendingPcs", Core::Json::array()), Core::Json::array());
}

// The PC stopped (SIGTERM) while the phone's uploads and a restore index are under way:
// it ends cleanly, keeps the part files, and the next start resumes from them.
TEST_F(VellmoraPhone, APcStoppedMidBackupKeepsItsPartFilesAndResumes)
{
    pair();
    constexpr int SMALL_FILES = 200;
    constexpr qint64 SMALL_BYTES = 2000;
    for (int i = 0; i < SMALL_FILES; ++i)
        writeFile(storage() + u"/Documents/molti/%1.txt"_s.arg(i), pattern(SMALL_BYTES, char('A' + i % 26)));
    const QByteArray big = bigFile();
    QProcess backup;
    startPhone(backup, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(4 * 1024 * 1024));

    // The phone's restore index, as the restore screen asks for it.
    const Core::Json settings = phoneSettings();
    ASSERT_TRUE(settings.contains("pairedPcs") && !settings["pairedPcs"].empty());
    const QString token = Core::fromStd(settings["pairedPcs"][0]["token"].get<std::string>());
    const QString phoneFingerprint =
        Core::Identity::Identity::fingerprintOfPem(QString::fromUtf8(readFile(support() + u"/cert.pem"_s)));
    QProcess restoreIndex;
    restoreIndex.start(u"curl"_s, {u"-sk"_s, u"--max-time"_s, u"60"_s, u"-H"_s, u"x-vellmora-token: "_s + token,
                                   u"https://127.0.0.1:%1/api/vellmora/v1/restore-index?fingerprint=%2&alias=Telefono"_s
                                       .arg(m_port)
                                       .arg(phoneFingerprint)});
    ASSERT_TRUE(restoreIndex.waitForStarted(10000));

    m_pc.terminate();
    ASSERT_TRUE(ended(m_pc));
    m_pcOutput += QString::fromUtf8(m_pc.readAll());
    EXPECT_EQ(m_pc.exitStatus(), QProcess::NormalExit) << m_pcOutput.toStdString();
    EXPECT_EQ(m_pc.exitCode(), 0);
    EXPECT_TRUE(m_pcOutput.contains(u"Arresto richiesto: chiudo il ricevitore"_s));
    ASSERT_TRUE(ended(backup));
    ASSERT_TRUE(ended(restoreIndex));
    const qint64 held = QFileInfo(bigPart()).size();
    EXPECT_GT(held, 0);

    startPc();
    const PhoneRun again = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    EXPECT_EQ(readFile(phoneFolder() + u"/Documents/molti/199.txt"_s), pattern(SMALL_BYTES, char('A' + 199 % 26)));
    // What the PC held is not sent again. The fixture's other files of this kind (a.jpg,
    // p.png, notes.txt, and IMG-1.jpg of the WhatsApp media folder) may still have been on
    // their way, or arrived but unconfirmed, when the PC stopped.
    constexpr qint64 OTHER_FILES_BYTES = 120000 + 3000 + 7 + 4000;
    EXPECT_LE(lastPlannedBytes(), big.size() - held + SMALL_FILES * SMALL_BYTES + OTHER_FILES_BYTES);
}

TEST_F(VellmoraPhone, RefusesAPcWithAnotherCertificate)
{
    Core::Transfer::PairLink wrong = m_link;
    wrong.fingerprint = QString(64, u'A');
    const PhoneRun refused = phone({u"--storage"_s, storage(), u"pair"_s, wrong.toUri()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(u"non ha il certificato del QR code"_s)) << refused.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(support() + u"/settings.json"_s));
    // The code was not spent: the right link still pairs.
    pair();
}

// A lines' count of the output: how many hold the text.
qsizetype linesWith(const QString& out, const QString& text)
{
    qsizetype n = 0;
    for (const QString& line : out.split(u'\n'))
        n += line.contains(text) ? 1 : 0;
    return n;
}

TEST_F(VellmoraPhone, NothingToCopyEndsWellAndSaysSo)
{
    writeFile(support() + u"/language.txt"_s, "en");
    const QString empty = m_dir.path() + u"/empty-storage"_s;
    ASSERT_TRUE(QDir().mkpath(empty + u"/DCIM/Camera"_s));
    ASSERT_TRUE(QDir().mkpath(empty + u"/Pictures"_s));
    const PhoneRun paired = phone({u"--storage"_s, empty, u"--name"_s, u"Telefono"_s, u"pair"_s, m_link.toUri()});
    ASSERT_EQ(paired.code, 0) << paired.out.toStdString();

    for (const QStringList& args : {QStringList{u"backup"_s, u"--kind"_s, u"data"_s}, QStringList{u"backup"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const PhoneRun run = phone(args);
        EXPECT_EQ(run.code, 0) << run.out.toStdString() << phoneLog().toStdString();
        EXPECT_EQ(linesWith(run.out, u": nothing to back up: no file in the chosen folders."_s), 1) << run.out.toStdString();
    }
}

TEST_F(VellmoraPhone, WithoutAPairedPcSaysHowToPairAndFails)
{
    writeFile(support() + u"/language.txt"_s, "en");
    for (const QString& command : {u"backup"_s, u"run"_s}) {
        SCOPED_TRACE(command.toStdString());
        const PhoneRun run = phone({u"--storage"_s, storage(), command});
        EXPECT_EQ(run.code, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(u"No PC is paired. Pair this device first"_s)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(u"vellmora-phone pair 'LINK'"_s));
    }
}

// A file the PC cannot store (here a file stands where its folder must go, which stops
// root as well as anyone) is not a complete backup: the status says so, and the line says
// why, in the PC's words rather than a bare status code.
TEST_F(VellmoraPhone, AFileThePcCannotStoreMakesTheBackupIncompleteWithThePcsReason)
{
    pair();
    writeFile(phoneFolder() + u"/Pictures"_s, "in the way");
    const PhoneRun run = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(run.code, 5) << run.out.toStdString();
    const QString line = run.out.split(u'\n').filter(u"Backup incompleto:"_s).value(0);
    EXPECT_TRUE(line.contains(u"1 non salvati."_s)) << run.out.toStdString();
    EXPECT_TRUE(line.contains(u"Il PC ha rifiutato Pictures/p.png: "_s)) << run.out.toStdString();
    EXPECT_FALSE(line.contains(u"codice"_s)) << line.toStdString();
    EXPECT_FALSE(line.endsWith(u"Pictures/p.png: "_s)) << line.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/Camera/a.jpg"_s), readFile(storage() + u"/DCIM/Camera/a.jpg"_s));
}

TEST_F(VellmoraPhone, TwoPairedPcsWithOneOffGiveALineEachAndAnIncompleteStatus)
{
    pair();
    const QString otherData = m_dir.path() + u"/pc2"_s;
    writeFile(otherData + u"/language.txt"_s, "it");
    writeFile(otherData + u"/settings.json"_s,
              Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(m_dir.path() + u"/backup2"_s)}, {"autostart", false}}));
    QProcess other;
    QString otherOutput;
    const auto otherLink = startHeadless(other, otherOutput, otherData, TestSupport::freePort());
    ASSERT_TRUE(otherLink) << otherOutput.toStdString();
    const PhoneRun paired = phone({u"pair"_s, otherLink->toUri()});
    ASSERT_EQ(paired.code, 0) << paired.out.toStdString();
    other.kill();
    other.waitForFinished(10000);

    const PhoneRun run = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(run.code, 5) << run.out.toStdString();
    EXPECT_EQ(linesWith(run.out, u": Backup completato: "_s), 1) << run.out.toStdString();
    EXPECT_EQ(linesWith(run.out, u": non raggiungibile, backup non fatto."_s), 1) << run.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), readFile(storage() + u"/Pictures/p.png"_s));
}

// A desktop home: its user folders have the names of the user's language, and one more
// folder is added by the user; the computer's own name names its folder on the PC.
TEST_F(VellmoraPhone, BacksUpTheDesktopsUserFoldersAndTheAddedOnes)
{
    const QString home = m_dir.path() + u"/casa"_s;
    writeFile(home + u"/.config/user-dirs.dirs"_s,
              "XDG_PICTURES_DIR=\"$HOME/Immagini\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Scaricati\"\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n"
              "XDG_MUSIC_DIR=\"$HOME\"\n");  // the home itself: no folder of its own
    const QStringList wanted{u"Immagini/vacanze/mare.jpg"_s, u"Documenti/lettera.odt"_s, u"Scaricati/modulo.pdf"_s,
                             u"Scrivania/promemoria.txt"_s, u"Progetti/idea.txt"_s};
    for (const QString& rel : wanted)
        writeFile(home + u'/' + rel, rel.toUtf8());
    writeFile(home + u"/Privato/diario.txt"_s, "non va salvato");
    const QMap<QString, QString> env{{u"HOME"_s, home}, {u"XDG_CONFIG_HOME"_s, home + u"/.config"_s}};

    const PhoneRun paired = runPhone(support(), {u"--storage"_s, home, u"--folder"_s, home + u"/Progetti"_s, u"pair"_s,
                                                 m_link.toUri()}, 120s, env);
    ASSERT_EQ(paired.code, 0) << paired.out.toStdString();
    const PhoneRun run = runPhone(support(), {u"backup"_s, u"--kind"_s, u"data"_s}, 120s, env);
    ASSERT_EQ(run.code, 0) << run.out.toStdString();

    const QString folder = backupRoot() + u'/' + QSysInfo::machineHostName();
    QStringList expected = wanted;
    expected << u".vellmora-indice.jsonl"_s;
    expected.sort();
    EXPECT_EQ(filesBelow(folder), expected) << filesBelow(backupRoot()).join(u'\n').toStdString();
    for (const QString& rel : wanted)
        EXPECT_EQ(readFile(folder + u'/' + rel), rel.toUtf8());
    const auto host = Core::parseJson(readFile(support() + u"/host.json"_s));
    ASSERT_TRUE(host);
    EXPECT_EQ((*host)["folders"], Core::Json::array({Core::toStd(home + u"/Progetti"_s)}));

    // A folder outside the shared storage has no path on the PC: refused, nothing kept.
    const PhoneRun outside = runPhone(support(), {u"--folder"_s, m_dir.path(), u"backup"_s}, 120s, env);
    EXPECT_EQ(outside.code, 2) << outside.out.toStdString();
    EXPECT_TRUE(outside.out.contains(u"non è dentro"_s)) << outside.out.toStdString();
}

// On a terminal the user reads the program's own lines in the chosen language, and the log's
// only with --verbose; the log file keeps every line.
TEST_F(VellmoraPhone, OnATerminalShowsItsOwnMessagesAndTheLogOnlyWhenAsked)
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    pair();
    writeFile(support() + u"/language.txt"_s, "en");
    const auto onTerminal = [&](const QStringList& args) {
        QStringList words{TestSupport::binDir() + u"/vellmora-phone"_s, u"--support"_s, support()};
        words << args;
        for (QString& word : words)
            word = u'\'' + word + u'\'';
        QProcess process;
        process.setProcessEnvironment(phoneEnvironment());
        process.start(script, {u"-qec"_s, words.join(u' '), u"/dev/null"_s});
        PhoneRun run;
        if (waitUntil([&] { return process.state() == QProcess::NotRunning; }, 120s))
            run.code = process.exitCode();
        else
            process.kill();
        process.waitForFinished(5000);
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    };
    const PhoneRun quiet = onTerminal({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(quiet.code, 0) << quiet.out.toStdString();
    EXPECT_TRUE(quiet.out.contains(u": Backup complete: "_s)) << quiet.out.toStdString();
    EXPECT_FALSE(quiet.out.contains(u"[INFO]"_s)) << quiet.out.toStdString();
    EXPECT_FALSE(quiet.out.contains(u"[ERRORE]"_s)) << quiet.out.toStdString();
    EXPECT_TRUE(phoneLog().contains(u"[INFO] Backup verso "_s));

    const PhoneRun verbose = onTerminal({u"--verbose"_s, u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(verbose.code, 0) << verbose.out.toStdString();
    EXPECT_TRUE(verbose.out.contains(u"[INFO] Backup verso "_s)) << verbose.out.toStdString();
    // The progress comes in whole lines, never split by a log line.
    EXPECT_FALSE(verbose.out.contains(u'\r' + u"Finished"_s)) << verbose.out.toStdString();

    // The PC's headless services on a terminal: the pairing link and QR code, no log lines.
    const QString pcOnTerminal = m_dir.path() + u"/pc-terminal"_s;
    writeFile(pcOnTerminal + u"/language.txt"_s, "en");
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.insert(u"VELLMORA_DATA_DIR"_s, pcOnTerminal);
    env.remove(u"VELLMORA_PORT"_s);
    QProcess pc;
    pc.setProcessEnvironment(env);
    pc.start(script, {u"-qec"_s, u"'"_s + TestSupport::binDir() + u"/vellmora' --headless --port "_s
                                     + QString::number(TestSupport::freePort()), u"/dev/null"_s});
    QString shown;
    const bool linked = waitUntil([&] {
        shown += QString::fromUtf8(pc.readAllStandardOutput());
        return shown.contains(u"vellmoraplus://"_s);
    }, 60s);
    pc.terminate();
    if (!waitUntil([&] { return pc.state() == QProcess::NotRunning; }, 20s))
        pc.kill();
    pc.waitForFinished(5000);
    EXPECT_TRUE(linked) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"[INFO]"_s)) << shown.toStdString();
    EXPECT_TRUE(readFile(pcOnTerminal + u"/logs/vellmora.log"_s).contains("[INFO] --- Avvio Vellmora"));
}

} // namespace
