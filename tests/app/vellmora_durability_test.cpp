// What a phone is told is stored stays stored, through the real programs: a PC killed in
// the middle of a file resumes it, a power cut right after "Backup completato" loses no
// file (on a loop-mounted ext4 image shut down as by a power cut: root only), a file
// rewritten with other bytes of the same size and nearly the same time is sent again, and
// two runs of one phone at once do not share the PC; a pairing survives a power cut too.
// Work files of WhatsApp days the phone no longer has are removed, an index that cannot be
// written stops the backup with the system's reason, and a power cut in the middle of a long
// file costs its resume at most the stretch since the last sync.
#include "core/transfer/backupindex.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/indexentry.h"
#include "core/transfer/streamdigest.h"
#include "tests/app/phonebackupfixture.h"

#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace PhoneBackupFixture;

namespace {

// The PC's other files of the "data" kind in the fixture (a.jpg, p.png, notes.txt and the
// WhatsApp media image), which may still be on their way when the PC goes.
constexpr qint64 OTHER_FILES_BYTES = 120000 + 3000 + 7 + 4000;

TEST_F(VellmoraPhone, APcKilledMidFileResumesItFromItsPartFile)
{
    pair();
    const QByteArray big = bigFile();
    QProcess backup;
    startPhone(backup, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(8 * 1024 * 1024));
    m_pc.kill(); // no clean failure path runs: only what the PC kept from the start counts
    m_pc.waitForFinished(10000);
    ASSERT_TRUE(ended(backup));
    const qint64 held = QFileInfo(bigPart()).size();
    ASSERT_GT(held, 8 * 1024 * 1024);

    startPc();
    const PhoneRun again = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    EXPECT_FALSE(QFileInfo::exists(bigPart()));
    EXPECT_LE(lastPlannedBytes(), big.size() - held + OTHER_FILES_BYTES) << phoneLog().toStdString();
}

// A WhatsApp backup day replaced on the phone by a newer one before its database arrived
// whole: no offer will ever continue that day's work files, so the next complete backup
// removes them, recorded or not, with their records.
TEST_F(VellmoraPhone, TheWorkFilesOfAWhatsAppDayThePhoneNoLongerHasGoAfterTheNextBackup)
{
    pair();
    const QString database = wa() + u"/Databases/msgstore.db.crypt15"_s;
    writeFile(database, pattern(256LL * 1024 * 1024, 'm'));
    touch(database, WA_DAY1);
    const QString day1 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-07 02.15"_s;
    const QString bigWork = day1 + u"/Databases/msgstore.db.crypt15.part"_s;
    QProcess backup;
    startPhone(backup, support(), {u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(bigWork).size() > 1024 * 1024; }, 60s));
    stopPc(); // as a crash: only the record kept from the work file's start tells of it
    ASSERT_TRUE(ended(backup));
    ASSERT_TRUE(QFileInfo::exists(bigWork));
    // What a PC stopped in the middle of a small file leaves: a work file without a record.
    const QString smallWork = day1 + u"/Backups/wa.db.crypt15.part"_s;
    writeFile(smallWork, "wa");
    const QString records = phoneFolder() + u'/' + Core::Transfer::PART_RECORDS_FILE_NAME;
    ASSERT_TRUE(readFile(records).contains("2024-03-07 02.15")) << readFile(records).toStdString();

    // The next day WhatsApp has written a new backup over the database.
    writeFile(database, pattern(6000, 'n'));
    touch(database, WA_DAY2);
    startPc();
    const PhoneRun next = phone({u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_EQ(next.code, 0) << next.out.toStdString();
    const QString day2 = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-08 02.15"_s;
    EXPECT_EQ(readFile(day2 + u"/Databases/msgstore.db.crypt15"_s), pattern(6000, 'n'));
    EXPECT_FALSE(QFileInfo::exists(bigWork));
    EXPECT_FALSE(QFileInfo::exists(smallWork));
    EXPECT_FALSE(readFile(records).contains("2024-03-07 02.15")) << readFile(records).toStdString();
    EXPECT_TRUE(waitUntil([&] { return pcLog().contains(u"Rimossi 2 file parziali"_s); }, 30s))
        << pcLog().toStdString();
}

TEST_F(VellmoraPhone, AFileRewrittenWithTheSameSizeAndNearlyTheSameTimeIsSentAgain)
{
    pair();
    const PhoneRun first = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    const QString picture = storage() + u"/Pictures/p.png"_s;
    const QDateTime before = QFileInfo(picture).lastModified();
    ASSERT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3000, 'p'));

    // Other bytes, the same size, a second later: what an editor saving twice leaves.
    writeFile(picture, pattern(3000, 'P'));
    touch(picture, before.addSecs(1));
    const PhoneRun second = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(u"Backup completato: 1 file copiati"_s)) << second.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3000, 'P'));

    // Unchanged now: not sent a third time.
    const PhoneRun third = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(third.code, 0) << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(u"Backup completato: 0 file copiati"_s)) << third.out.toStdString();
}

TEST_F(VellmoraPhone, AFileTouchedWithTheSameBytesKeepsADigestOfItsBytesUnderItsNewTime)
{
    pair();
    const PhoneRun first = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    const auto storedEntry = [this] {
        const auto index = Core::Transfer::BackupIndex::parse(
            readFile(phoneFolder() + u'/' + Core::Transfer::INDEX_FILE_NAME));
        const Core::Transfer::IndexEntry* entry = index.find(u"Pictures/p.png"_s);
        return entry ? Core::Transfer::IndexEntryCodec::toJson(*entry) : Core::Json();
    };
    const Core::Json before = storedEntry();
    const QString picture = storage() + u"/Pictures/p.png"_s;
    touch(picture, QFileInfo(picture).lastModified().addSecs(1));

    // A time alone proves nothing about the bytes: the file is sent again and its digest
    // taken from what arrived.
    const PhoneRun second = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(u"Backup completato: 1 file copiati"_s)) << second.out.toStdString();
    const Core::Json after = storedEntry();
    ASSERT_TRUE(after.is_object() && before.is_object());
    EXPECT_NE(after.value("m", std::string()), before.value("m", std::string())) << after.dump();
    Core::Transfer::StreamDigest digest;
    digest.add(pattern(3000, 'p'));
    EXPECT_EQ(Core::Transfer::IndexEntryCodec::fromJson(after).digest, std::optional(digest.hex())) << after.dump();

    const PhoneRun third = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(third.code, 0) << third.out.toStdString();
    EXPECT_TRUE(third.out.contains(u"Backup completato: 0 file copiati"_s)) << third.out.toStdString();
}

TEST_F(VellmoraPhone, ASecondRunOfTheSamePhoneWaitsForTheFirstOnThePc)
{
    pair();
    const QByteArray big = bigFile();
    // The same phone (certificate, key and pairing) started twice from two support folders,
    // as two copies of the phone's program would be.
    const QString twin = m_dir.path() + u"/phone-twin"_s;
    std::filesystem::copy(support().toStdString(), twin.toStdString(), std::filesystem::copy_options::recursive);
    QFile::remove(twin + u"/backup_status.json"_s);

    QProcess first;
    startPhone(first, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(1024 * 1024));
    const PhoneRun second = runPhone(twin, {u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_NE(second.code, 0);
    EXPECT_TRUE(second.out.contains(u"Un altro backup di questo telefono è già in corso sul PC."_s))
        << second.out.toStdString();

    ASSERT_TRUE(ended(first, 120s));
    EXPECT_EQ(first.exitCode(), 0) << QString::fromUtf8(first.readAllStandardOutput()).toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    m_pcOutput += QString::fromUtf8(m_pc.readAll());
    EXPECT_FALSE(m_pcOutput.contains(u"Il file è già in ricezione"_s)) << m_pcOutput.toStdString();
}

// ext4's shutdown ioctl: the file system stops at once and what its journal has not
// committed is lost, as in a power cut.
constexpr unsigned long EXT4_IOC_SHUTDOWN = 0x8004587DUL; // _IOR('X', 125, __u32)
constexpr unsigned int EXT4_GOING_FLAGS_NOLOGFLUSH = 2;

bool runs(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class PowerCut : public VellmoraPhone {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount a file system image";
        m_image = m_dir.path() + u"/disk.img"_s;
        m_mount = m_dir.path() + u"/disk"_s;
        QDir().mkpath(m_mount);
        {
            QFile image(m_image);
            ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.resize(imageBytes()));
        }
        if (!runs(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, m_image}) || !mount())
            GTEST_SKIP() << "no ext4 or no loop devices here";
        VellmoraPhone::SetUp();
    }
    void TearDown() override
    {
        VellmoraPhone::TearDown();
        unmount();
    }
    QString backupRoot() const override { return m_mount + u"/backup"_s; }
    virtual qint64 imageBytes() const { return 128LL * 1024 * 1024; }

    // A loop device of its own at every mount, never one left from the last mount ("mount -o
    // loop" reuses a device still bound to the image): a shut-down file system that the
    // kernel has not let go of yet would be found again, failing every read and write.
    bool mount()
    {
        QProcess attach;
        attach.start(u"losetup"_s, {u"--find"_s, u"--show"_s, m_image});
        if (!attach.waitForFinished(60000) || attach.exitStatus() != QProcess::NormalExit || attach.exitCode() != 0)
            return false;
        m_loop = QString::fromUtf8(attach.readAllStandardOutput()).trimmed();
        m_mounted = runs(u"mount"_s, {m_loop, m_mount});
        if (!m_mounted)
            detach();
        return m_mounted;
    }
    void unmount()
    {
        // The disk may still be busy for a moment after the PC's end.
        for (int attempt = 0; m_mounted && attempt < 50; ++attempt) {
            if (runs(u"umount"_s, {m_mount}))
                m_mounted = false;
            else
                QThread::msleep(100);
        }
        if (!m_mounted)
            detach();
    }
    void detach()
    {
        if (!m_loop.isEmpty())
            runs(u"losetup"_s, {u"-d"_s, m_loop});
        m_loop.clear();
    }
    // The power goes: nothing more reaches the disk, what was not synced is gone.
    void cutPower()
    {
        const int fd = ::open(m_mount.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        unsigned int flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
        const int rc = ::ioctl(fd, EXT4_IOC_SHUTDOWN, &flags);
        ::close(fd);
        ASSERT_EQ(rc, 0);
    }

    // The power goes with the PC running, then comes back: the PC is gone, the disk is
    // mounted again with what reached it.
    void cutPowerAndRemount()
    {
        cutPower();
        m_pc.kill();
        m_pc.waitForFinished(10000);
        unmount();
        ASSERT_FALSE(m_mounted);
        ASSERT_TRUE(mount());
    }

    QString m_image;
    QString m_mount;
    QString m_loop;
    bool m_mounted = false;
};

TEST_F(PowerCut, NoFileThePhoneWasToldIsStoredIsLostOrZeroFilled)
{
    pair();
    constexpr int FILES = 40;
    for (int i = 0; i < FILES; ++i)
        writeFile(storage() + u"/Documents/%1.txt"_s.arg(i), pattern(20000 + i, char('A' + i % 26)));
    const PhoneRun backup = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(backup.code, 0) << backup.out.toStdString();
    ASSERT_TRUE(backup.out.contains(u"Backup completato"_s)) << backup.out.toStdString();

    ASSERT_NO_FATAL_FAILURE(cutPowerAndRemount());

    const auto sameAsSource = [&](const QString& rel) {
        SCOPED_TRACE(rel.toStdString());
        EXPECT_EQ(readFile(phoneFolder() + u'/' + rel), readFile(storage() + u'/' + rel));
    };
    for (int i = 0; i < FILES; ++i)
        sameAsSource(u"Documents/%1.txt"_s.arg(i));
    for (const QString& rel : {u"DCIM/Camera/a.jpg"_s, u"Pictures/p.png"_s, u"Custom/notes.txt"_s})
        sameAsSource(rel);

    // The next backup trusts only what is really there, and leaves everything whole.
    startPc();
    const PhoneRun again = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(u"Backup completato: 0 file copiati"_s)) << again.out.toStdString();
    for (int i = 0; i < FILES; ++i)
        sameAsSource(u"Documents/%1.txt"_s.arg(i));
}

// The index cannot take the next file's line (here it is made immutable, which even root
// cannot write): the phone and the PC's log give the system's reason, and the backup stops.
TEST_F(PowerCut, AnIndexThatCannotBeWrittenStopsTheBackupWithTheSystemsReason)
{
    pair();
    const PhoneRun first = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    const QString index = phoneFolder() + u'/' + Core::Transfer::INDEX_FILE_NAME;
    ASSERT_TRUE(runs(u"chattr"_s, {u"+i"_s, index}));
    const auto writable = qScopeGuard([&] { runs(u"chattr"_s, {u"-i"_s, index}); });

    writeFile(storage() + u"/Pictures/p.png"_s, pattern(3100, 'q'));
    const PhoneRun second = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_NE(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(u"La cartella dei backup non è scrivibile: "_s + index))
        << second.out.toStdString();
    std::setlocale(LC_MESSAGES, "");
    const QString reason = QString::fromLocal8Bit(std::strerror(EPERM));
    const QString log = pcLog();
    const qsizetype line = log.indexOf(u"Ricezione di Pictures/p.png interrotta"_s);
    ASSERT_GE(line, 0) << log.toStdString();
    const QString failure = log.mid(line, log.indexOf(u'\n', line) - line);
    EXPECT_TRUE(failure.contains(u"Indice del backup non aggiornato: "_s)) << failure.toStdString();
    EXPECT_TRUE(failure.contains(reason + u" ("_s + index + u')')) << failure.toStdString();
    // Not stored under a name the index does not vouch for.
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3000, 'p'));
}

// The backup disk fails mid-backup (the file system shut down: every write fails with an
// input/output error): the phone's run fails, the PC says so on its home screen and in its
// log with the folder and the system's reason, and the store check agrees with what reached
// the disk.
// A backup disk too small for the batch, on a PC without a window: the advice names the
// command that chooses another folder, as no Settings window is there to open.
TEST_F(PowerCut, AFullBackupDiskOfAHeadlessPcNamesTheCommand)
{
    pair();
    bigFile(); // twice the disk's size
    const PhoneRun backup = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_NE(backup.code, 0) << backup.out.toStdString();
    const QString advice = u"Il disco dei backup sul PC è pieno ("_s + phoneFolder()
                           + u"). Libera spazio o scegli un'altra cartella dei backup con vellmora-tool backup-folder."_s;
    EXPECT_TRUE(backup.out.contains(advice)) << backup.out.toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            m_pcOutput += QString::fromUtf8(m_pc.readAll());
            return m_pcOutput.contains(advice);
        },
        30s))
        << m_pcOutput.toStdString();
}

class FailingDisk : public PowerCut {
protected:
    qint64 imageBytes() const override { return 512LL * 1024 * 1024; } // room for the big file
};

TEST_F(FailingDisk, ADiskFailingMidBackupFailsTheRunAndSaysWhy)
{
    pair();
    bigFile();
    QProcess backup;
    backup.setProcessChannelMode(QProcess::MergedChannels);
    startPhone(backup, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(1024 * 1024));
    cutPower();
    ASSERT_TRUE(ended(backup, 120s));
    const QString phoneOut = QString::fromUtf8(backup.readAll());
    EXPECT_NE(backup.exitCode(), 0) << phoneOut.toStdString();
    EXPECT_FALSE(phoneOut.contains(u"Backup completato"_s)) << phoneOut.toStdString();

    // The system's words for the error, as the PC's libc gives them in this environment.
    std::setlocale(LC_MESSAGES, "");
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    const QString banner = u"Il disco dei backup non riesce a scrivere in "_s + phoneFolder();
    EXPECT_TRUE(waitUntil(
        [&] {
            m_pcOutput += QString::fromUtf8(m_pc.readAll());
            return m_pcOutput.contains(banner);
        },
        30s))
        << m_pcOutput.toStdString();
    EXPECT_TRUE(m_pcOutput.contains(u"("_s + reason + u")"_s)) << m_pcOutput.toStdString();
    const QString log = pcLog();
    const qsizetype line = log.indexOf(u"Backup rifiutato: scrittura sul disco dei backup non riuscita"_s);
    ASSERT_GE(line, 0) << log.toStdString();
    const QString refusal = log.mid(line, log.indexOf(u'\n', line) - line);
    // The file that failed: the big one, or another one written when the disk went.
    EXPECT_TRUE(refusal.contains(reason + u" ("_s + phoneFolder() + u'/')) << refusal.toStdString();

    // The disk back (here: mounted again): what its index lists is there and whole.
    m_pc.kill();
    m_pc.waitForFinished(10000);
    unmount();
    ASSERT_FALSE(m_mounted);
    ASSERT_TRUE(mount());
    QProcess check;
    check.setProcessEnvironment(phoneEnvironment({{u"VELLMORA_DATA_DIR"_s, pcData()}}));
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(TestSupport::binDir() + u"/vellmora-tool"_s,
                {u"verify-store"_s, u"--root"_s, backupRoot(), u"--json"_s});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QByteArray checked = check.readAll();
    const auto report = Core::parseJson(checked.mid(checked.indexOf('{')));
    ASSERT_TRUE(report && report->is_object()) << checked.toStdString();
    EXPECT_EQ(report->value("checked", -1), report->value("intact", -2)) << checked.toStdString();
    // A file may have been cut off between its index line and its rename: the index names it,
    // its whole work file waits beside its name (the phone was not told it is stored, and
    // the next backup finishes it). Nothing else may be reported.
    for (const Core::Json& finding : report->value("files", Core::Json::array())) {
        const QString rel = QString::fromStdString(finding.value("path", ""));
        EXPECT_EQ(finding.value("problem", ""), "missing") << checked.toStdString();
        EXPECT_TRUE(QFileInfo::exists(phoneFolder() + u'/' + rel + u".part"_s)) << checked.toStdString();
    }
    EXPECT_EQ(check.exitCode() == 0, report->value("files", Core::Json::array()).empty()) << checked.toStdString();
}

// The power goes in the middle of a long file: its work file keeps what had arrived up to
// the last of the syncs made while it arrived (one every 64 MiB), not only what the kernel
// happened to write, and the next backup sends only the rest.
TEST_F(FailingDisk, APowerCutMidFileCostsTheResumedFileAtMostItsLastStretch)
{
    constexpr qint64 STRETCH = 64LL * 1024 * 1024;
    constexpr qint64 CHUNK_SLACK = 4LL * 1024 * 1024; // the sync comes after the chunk that crossed
    pair();
    const QByteArray big = bigFile();
    QProcess backup;
    startPhone(backup, support(), {u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_TRUE(partHolds(2 * STRETCH + CHUNK_SLACK));
    const qint64 held = QFileInfo(bigPart()).size();
    ASSERT_NO_FATAL_FAILURE(cutPowerAndRemount());
    ASSERT_TRUE(ended(backup, 120s));
    const qint64 kept = QFileInfo(bigPart()).size();
    EXPECT_GE(kept, held - STRETCH - CHUNK_SLACK) << "held " << held;

    startPc();
    const PhoneRun again = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/big.mp4"_s), big);
    EXPECT_FALSE(QFileInfo::exists(bigPart()));
    EXPECT_LE(lastPlannedBytes(), big.size() - kept + OTHER_FILES_BYTES) << phoneLog().toStdString();
}

// The PC's own files (identity, settings with the pairing) on the disk that loses power:
// a pairing the phone was told about survives.
class PowerCutOfTheDataDisk : public PowerCut {
protected:
    QString pcData() const override { return m_mount + u"/pc"_s; }
};

TEST_F(PowerCutOfTheDataDisk, APairingSurvivesAPowerCutRightAfterIt)
{
    pair();
    ASSERT_NO_FATAL_FAILURE(cutPowerAndRemount());

    startPc();
    const PhoneRun backup = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    EXPECT_EQ(backup.code, 0) << backup.out.toStdString();
    EXPECT_EQ(readFile(phoneFolder() + u"/Pictures/p.png"_s), pattern(3000, 'p'));
}

// The PC's data disk full when a phone pairs: the phone is told which disk is full and what
// to do, and the PC holds no pairing that its next start would not know.
// Half of the disk is kept back for the group that fills it (the PC is neither that group
// nor the reserve's user, and lacks CAP_SYS_RESOURCE): blocks that come free later (an
// old file's, once the journal commits its removal; a closed file's preallocation) leave
// the PC far below the reserve, so that none of its writes finds room.
TEST_F(PowerCutOfTheDataDisk, APairingOnAFullDataDiskNamesTheDisk)
{
    constexpr gid_t FILLER_GROUP = 65534;
    stopPc();
    unmount();
    ASSERT_FALSE(m_mounted);
    ASSERT_TRUE(
        runs(u"tune2fs"_s, {u"-m"_s, u"50"_s, u"-u"_s, u"65534"_s, u"-g"_s, QString::number(FILLER_GROUP), m_image}));
    ASSERT_TRUE(mount());
    startPc([] { ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0); });
    // Every block taken, the reserve's too, by space that stays allocated; only this thread
    // writes as the reserve's group.
    const gid_t ownGroup = gid_t(::setfsgid(FILLER_GROUP));
    const int filler = ::open((m_mount + u"/filler"_s).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    off_t taken = 0;
    for (off_t chunk = 64LL * 1024 * 1024; filler >= 0 && chunk >= 1;) {
        if (::posix_fallocate(filler, taken, chunk) == 0)
            taken += chunk;
        else
            chunk /= 2;
    }
    ::setfsgid(ownGroup);
    ASSERT_GE(filler, 0);
    ::fsync(filler);
    ::close(filler);
    ASSERT_GT(taken, imageBytes() / 2); // the reserve was taken too
    const PhoneRun paired = phone({u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s, u"pair"_s, m_link.toUri()});
    EXPECT_NE(paired.code, 0) << paired.out.toStdString();
    EXPECT_TRUE(paired.out.contains(u"Il disco dei dati di Vellmora+ sul PC è pieno ("_s + pcData() + u")"_s))
        << paired.out.toStdString();
    EXPECT_FALSE(paired.out.contains(u"codice 500"_s)) << paired.out.toStdString();
    EXPECT_TRUE(pcSettings().value("pairedPhones", Core::Json::array()).empty()) << pcSettings().dump();
}

} // namespace
