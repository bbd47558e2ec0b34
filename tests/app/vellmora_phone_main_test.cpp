// vellmora-phone against a real `vellmora --headless` on loopback, each in temporary
// folders: pairing from the link, backups of a fixture storage tree and the store they
// leave on the PC, resume after a killed phone, and a wrong PC certificate.
#include "tests/app/phonebackupfixture.h"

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

using namespace PhoneBackupFixture;

TEST_F(VellmoraPhone, PairsBacksUpAndSendsOnlyWhatChanged)
{
    pair();
    // No backup has succeeded yet, so the automatic run has one to make.
    const PhoneRun first = phone({u"run"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    EXPECT_TRUE(phoneLog().contains(u"[auto] Backup automatico verso"_s));

    // The store: Part of shared storage at its own paths, the sources in their dated folders.
    const QStringList stored = filesBelow(phoneFolder());
    QStringList messages = stored.filter(u"Messaggi chiamate rubrica/"_s);
    ASSERT_EQ(messages.size(), 4) << stored.join(u"\n"_s).toStdString();
    // The folder is named after the moment of the run, which the test cannot know. The second part
    // of the path gives it: "Messaggi chiamate rubrica/2025-03-04 21.07/sms.json" yields
    // "2025-03-04 21.07", and only its form is checked.
    const QString stamp = messages.first().section(u'/', 1, 1);
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d$"_s).match(stamp).hasMatch());
    // The WhatsApp databases go to the folder dated after the database, while its media keep their
    // path. An app gets a folder for its version code, here 42.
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
    // The four files share one stamp, so one run must put them all into one folder.
    for (const QString& name : {u"chiamate.json"_s, u"rubrica.json"_s, u"rubrica.vcf"_s, u"sms.json"_s})
        expected << u"Messaggi chiamate rubrica/"_s + stamp + u'/' + name;
    expected.sort();
    // Comparing whole lists also finds files that should not have been sent, such as the
    // thumbnail.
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
    // app.json has no source file to compare with, so its content is checked field by field.
    const auto app = Core::parseJson(readFile(phoneFolder() + u"/App/com.example.app/42/app.json"_s));
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)["apks"], Core::Json::array({"base.apk", "split.apk"}));
    EXPECT_EQ((*app)["versionCode"], 42);

    // Nothing changed: nothing is copied, everything is already there.
    const PhoneRun second = phone({u"backup"_s});
    // The store holds 15 files, and 14 of them came from the phone; the other is the PC's own
    // index.
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(u"Backup completato: 0 file copiati (0 byte), 14 già presenti, 0 errori."_s))
        << second.out.toStdString();

    // One changed and one new file are the only ones sent.
    writeFile(storage() + u"/Pictures/p.png"_s, pattern(3100, 'q'));
    writeFile(storage() + u"/DCIM/Camera/b.jpg"_s, "nuova");
    const PhoneRun third = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(third.code, 0) << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(u"Backup completato: 2 file copiati"_s)) << third.out.toStdString();
    // The new version takes the place of the old one under the same name.
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3100, 'q'));

    // The next day's WhatsApp backup: unchanged files become hard links of the earlier day's.
    writeFile(wa() + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s, pattern(5100, 'n'));
    // The new database is now the newest and moves the backup to the next day's folder;
    // msgstore.db.crypt15 keeps its time and its content.
    touch(wa() + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s, WA_DAY2);
    const PhoneRun fourth = phone({u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_EQ(fourth.code, 0) << fourth.out.toStdString();
    const QString day1 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-07 02.15"_s;
    const QString day2 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-08 02.15"_s;
    for (const QString& rel : {u"/Backups/wa.db.crypt15"_s, u"/Databases/msgstore.db.crypt15"_s}) {
        SCOPED_TRACE(rel.toStdString());
        ASSERT_TRUE(QFileInfo::exists(day2 + rel));
        // True only when both names lead to the same file on the disk; two copies with equal bytes
        // would fail here.
        EXPECT_TRUE(std::filesystem::equivalent((day1 + rel).toStdString(), (day2 + rel).toStdString()));
    }
    EXPECT_EQ(readFile(day2 + u"/Databases/msgstore-2024-03-08.1.db.crypt15"_s), pattern(5100, 'n'));
    // The two linked files do not count as copied, only the new database does.
    EXPECT_TRUE(fourth.out.contains(u"Backup completato: 1 file copiati"_s)) << fourth.out.toStdString();
}

// The PC's record of finished backups: the log line, the terminal's line, the settings'
// last backup and the phone's own date; a second run is an activity of its own, also when
// it copies nothing.
TEST_F(VellmoraPhone, AFinishedBackupIsRecordedAsFinishedAndTheNextIsANewOne)
{
    pair();
    const PhoneRun first = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    // The data kind of the fixture: a.jpg, p.png, notes.txt and the WhatsApp media picture.
    constexpr qint64 DATA_FILES = 4;
    constexpr qint64 DATA_BYTES = 120000 + 3000 + 7 + 4000;
    const QString firstDone = u"Backup da Telefono completato: 4 file salvati, 0 già presenti"_s;
    ASSERT_TRUE(waitUntil([&] { return pcLog().contains(firstDone); }, 30s)) << pcLog().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            m_pcOutput += QString::fromUtf8(m_pc.readAll());
            return m_pcOutput.contains(u"Backup da Telefono completato: 4 file salvati"_s);
        },
        30s))
        << m_pcOutput.toStdString();
    ASSERT_TRUE(waitUntil([&] { return pcSettings().value("lastBackup", Core::Json()).is_object(); }, 30s));
    Core::Json settings = pcSettings();
    const Core::Json last = settings["lastBackup"];
    EXPECT_EQ(last.value("from", ""), "Telefono");
    EXPECT_EQ(last.value("ok", false), true);
    EXPECT_EQ(last.value("files", -1), DATA_FILES);
    EXPECT_EQ(last.value("bytes", -1), DATA_BYTES);
    EXPECT_EQ(last.value("skipped", -1), 0);
    const std::string phoneFingerprint = settings["pairedPhones"][0]["fingerprint"].get<std::string>();
    EXPECT_TRUE(settings["lastDoneByPhone"].contains(phoneFingerprint)) << settings.dump();

    const PhoneRun second = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    const QString secondDone = u"Backup da Telefono completato: 0 file salvati, 4 già presenti"_s;
    ASSERT_TRUE(waitUntil([&] { return pcLog().contains(secondDone); }, 30s)) << pcLog().toStdString();
    ASSERT_TRUE(waitUntil([&] { return pcSettings()["lastBackup"].value("files", -1) == 0; }, 30s));
    settings = pcSettings();
    EXPECT_EQ(settings["lastBackup"].value("ok", false), true);
    EXPECT_EQ(settings["lastBackup"].value("skipped", -1), DATA_FILES);
}

// A PC that may not write into the backup folder says so, with the folder, to the phone,
// in its log and on its screen; nothing is written.
TEST_F(VellmoraPhone, AReadOnlyBackupFolderIsRefusedWithItsReason)
{
    stopPc();
    ASSERT_TRUE(QDir().mkpath(backupRoot()));
    ASSERT_TRUE(QFile::setPermissions(backupRoot(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Run as root, the PC would write anyway: it runs without the right to ignore file modes.
    startPc([] { dropFileModeOverride(); });
    pair();
    const PhoneRun refused = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    QFile::setPermissions(backupRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString reason = u"La cartella dei backup non è scrivibile: "_s + backupRoot();
    EXPECT_TRUE(refused.out.contains(reason)) << refused.out.toStdString();
    EXPECT_TRUE(pcLog().contains(u"Backup rifiutato: cartella dei backup non scrivibile: "_s + backupRoot()))
        << pcLog().toStdString();
    EXPECT_TRUE(pcPrinted(reason)) << m_pcOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(phoneFolder()));
}

// The chosen folder's disk is not mounted: its path now leads onto another volume. The PC
// says so from its start and refuses the phone's files instead of filling that volume.
TEST_F(VellmoraPhone, AFolderWhoseDiskIsNotConnectedIsRefused)
{
    stopPc();
    const QString onDisk = m_dir.path() + u"/disk/Backup"_s;
    writePcSettings(
        Core::Json{{"backupFolder", Core::toStd(onDisk)}, {"backupVolume", "fsid:0:1"}, {"autostart", false}});
    startPc();
    const QString reason = u"La cartella dei backup è su un disco non collegato: "_s + onDisk;
    EXPECT_TRUE(pcPrinted(reason)) << m_pcOutput.toStdString();
    EXPECT_TRUE(pcLog().contains(u"Disco dei backup non collegato: "_s + onDisk)) << pcLog().toStdString();
    pair();
    const PhoneRun refused = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_TRUE(refused.out.contains(reason)) << refused.out.toStdString();
    EXPECT_TRUE(pcLog().contains(u"Backup rifiutato: disco dei backup non collegato: "_s + onDisk))
        << pcLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(onDisk)) << "nothing is created where the disk should be";
    EXPECT_EQ(pcSettings().value("backupVolume", ""), "fsid:0:1") << "the disk's id is kept for its return";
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

    // The killed run left its status "running", fresh; its process is gone, so a new run
    // starts at once instead of being refused as "already running".
    const auto status = Core::parseJson(readFile(support() + u"/backup_status.json"_s));
    ASSERT_TRUE(status);
    ASSERT_EQ((*status)["running"], true);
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
    EXPECT_EQ(running.exitCode(), 3); // "continue"
    const Core::Json settings = phoneSettings();
    const Core::Json pending = settings.value("resumePendingPcs", Core::Json::array());
    ASSERT_EQ(pending.size(), 1u) << settings.dump();
    EXPECT_EQ(Core::fromStd(pending[0].get<std::string>()).toUpper(), m_link.fingerprint.toUpper());
    EXPECT_TRUE(settings.value("skippedSlot", Core::Json()).is_null());
    const auto status = Core::parseJson(readFile(support() + u"/backup_status.json"_s));
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["running"], false);
    EXPECT_TRUE(phoneLog().contains(u"[auto] Arresto richiesto dal sistema"_s));
    EXPECT_FALSE(phoneLog().contains(u"Backup automatico interrotto dall'utente"_s)); // the user's stop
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
    // This line says that the known address failed, so the run is past its first attempt when the
    // signal is sent.
    ASSERT_TRUE(waitUntil([&] { return phoneLog().contains(u"non risponde a 127.0.0.1"_s); }, 60s));
    running.terminate();
    ASSERT_TRUE(ended(running));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 3);
    EXPECT_FALSE(phoneLog().contains(u"Backup automatico verso"_s));
    // No backup had begun, so there is none to resume, although the exit code is the same as for
    // an interrupted one.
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
    const QString phoneFingerprint = Core::Identity::Identity::fingerprintOfPem(
        QString::fromUtf8(readFile(support() + u"/cert.pem"_s)));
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
    // Only the fingerprint differs, so the phone still reaches the real PC and the comparison of
    // certificates is what fails.
    wrong.fingerprint = QString(64, u'A');
    const PhoneRun refused = phone({u"--storage"_s, storage(), u"pair"_s, wrong.toUri()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(u"non ha il certificato del QR code"_s)) << refused.out.toStdString();
    // A refused pairing leaves no settings behind, so the phone does not remember this PC.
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
        EXPECT_EQ(linesWith(run.out, u": nothing to back up: no file in the chosen folders."_s), 1)
            << run.out.toStdString();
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
              Core::dumpJson(
                  Core::Json{{"backupFolder", Core::toStd(m_dir.path() + u"/backup2"_s)}, {"autostart", false}}));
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
              "XDG_MUSIC_DIR=\"$HOME\"\n"); // the home itself: no folder of its own
    const QStringList wanted{u"Immagini/vacanze/mare.jpg"_s, u"Documenti/lettera.odt"_s, u"Scaricati/modulo.pdf"_s,
                             u"Scrivania/promemoria.txt"_s, u"Progetti/idea.txt"_s};
    for (const QString& rel : wanted)
        writeFile(home + u'/' + rel, rel.toUtf8());
    writeFile(home + u"/Privato/diario.txt"_s, "non va salvato");
    const QMap<QString, QString> env{{u"HOME"_s, home}, {u"XDG_CONFIG_HOME"_s, home + u"/.config"_s}};

    const PhoneRun paired = runPhone(support(),
                                     {u"--storage"_s, home, u"--folder"_s, home + u"/Progetti"_s, u"pair"_s,
                                      m_link.toUri()},
                                     120s, env);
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
    pc.start(script, {u"-qec"_s,
                      u"'"_s + TestSupport::binDir() + u"/vellmora' --headless --port "_s
                          + QString::number(TestSupport::freePort()),
                      u"/dev/null"_s});
    QString shown;
    const bool linked = waitUntil(
        [&] {
            shown += QString::fromUtf8(pc.readAllStandardOutput());
            return shown.contains(u"vellmoraplus://"_s);
        },
        60s);
    pc.terminate();
    if (!waitUntil([&] { return pc.state() == QProcess::NotRunning; }, 20s))
        pc.kill();
    pc.waitForFinished(5000);
    EXPECT_TRUE(linked) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"[INFO]"_s)) << shown.toStdString();
    EXPECT_TRUE(readFile(pcOnTerminal + u"/logs/vellmora.log"_s).contains("[INFO] --- Avvio Vellmora"));
}

} // namespace
