// The runner against the project's real receiver on loopback (TestPc).
#include "core/transfer/partrecords.h"
#include "core/transfer/uploadsessions.h"
#include "phone/backuprunner.h"
#include "tests/phone/testpc.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Transfer::Receiver;
using Phone::BackupPhase;
using Phone::BackupProgress;
using Phone::BackupRunner;
using Phone::BackupSummary;
using Phone::ScanItem;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QString PHONE = u"PHONE00000000000000000000000000000000000000000000000000000000001"_s;
// The full text for a PC that can't be reached. The tests of silent PCs compare it whole, so a
// change of wording in the runner has to be made here too.
const QString UNREACHABLE =
    u"Il PC non è raggiungibile: accendilo, apri Vellmora+ e collegati al Wi-Fi di casa. Il backup riprenderà da dove si è fermato."_s;

// Repeatable content with a period of 251, a prime, so that blocks of the usual power-of-two sizes
// don't repeat. Byte 251 equals byte 0, but byte 1000 is seed + 247: data written at a wrong
// offset shows up in the comparison.
QByteArray bytes(qint64 size, char seed)
{
    // Left unfilled because the loop writes each byte.
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + i % 251);
    return b;
}

// m_pc serves the tests that need one PC with normal answers. Tests that go through several cases
// make a TestPc for each, so that a forced status, a stop or a counter doesn't carry over from one
// case to the next.
class BackupRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::logLength();
        m_me.alias = u"Telefono"_s;
        m_me.deviceType = u"mobile"_s;
        // The same identity the TestPc is built with and that the tests pass to stopBackupFrom.
        m_me.fingerprint = PHONE;
    }
    QString storage() const { return m_storage.path(); }
    void put(const QString& rel, const QByteArray& content) { writeFile(storage() + u'/' + rel, content); }
    // Where the PC keeps a file of this phone. The folder goes by the alias set in SetUp, so the
    // two names must change together.
    QString stored(const QString& rel) const { return m_pc.phoneFolder(u"Telefono"_s) + u'/' + rel; }

    // Waits in the event loop until the run ends. The receiver lives in the same process, so its
    // side of the exchange can go on in the meantime.
    BackupSummary run(BackupRunner& runner, const QStringList& folders, QList<ScanItem> extra = {})
    {
        // The lambda is a coroutine, and its captured list lives in the lambda object, not in the
        // coroutine's frame. The named variable keeps it alive until waitFor returns; a temporary
        // could be gone when the coroutine resumes.
        BackupRunner::ExtraItems items = [extra]() -> QCoro::Task<std::optional<QList<ScanItem>>> { co_return extra; };
        return QCoro::waitFor(runner.run(folders, items));
    }
    // The runner is built directly in the caller's variable, with no copy or move, so its address
    // is the same for its whole life.
    BackupRunner makeRunner(std::function<void(const BackupProgress&)> onProgress = {})
    {
        return BackupRunner(m_me, std::move(onProgress), m_pc.info(), TestPc::TOKEN, storage());
    }

    QTemporaryDir m_storage;
    TestPc m_pc{PHONE};
    Core::Identity::DeviceInfo m_me;
};

// The second run uses a new runner, so it can learn only from the PC that the three files are
// there. The extra item lies outside the storage folder and shows that source path and path on the
// PC are independent.
TEST_F(BackupRunnerTest, CopiesNewFilesThenFindsThemAllPresent)
{
    put(u"DCIM/a.jpg"_s, bytes(70000, 'a'));
    put(u"Documents/x/b.txt"_s, "testo");
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + u"/msgstore.db.crypt15"_s, bytes(1000, 'w'));
    // In order: where the file is read, its path in the phone's folder on the PC, its size and its
    // modification time.
    const QList<ScanItem> extra{{elsewhere.path() + u"/msgstore.db.crypt15"_s,
                                 u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/Databases/msgstore.db.crypt15"_s, 1000,
                                 QFileInfo(elsewhere.path() + u"/msgstore.db.crypt15"_s).lastModified()}};
    {
        BackupRunner runner = makeRunner();
        const BackupSummary summary = run(runner, {u"DCIM"_s, u"Documents"_s}, extra);
        EXPECT_TRUE(summary.ok);
        EXPECT_EQ(summary.filesCopied, 3);
        // 70000 for the photo, 5 for "testo" and 1000 for the database.
        EXPECT_EQ(summary.bytesCopied, 71005);
        EXPECT_EQ(summary.filesSkipped, 0);
        EXPECT_FALSE(summary.message);
    }
    EXPECT_EQ(readFile(stored(u"DCIM/a.jpg"_s)), bytes(70000, 'a'));
    EXPECT_EQ(readFile(stored(u"Documents/x/b.txt"_s)), "testo");
    EXPECT_EQ(readFile(stored(u"Backup WhatsApp/WhatsApp/2024-03-07 02.15/Databases/msgstore.db.crypt15"_s)),
              bytes(1000, 'w'));
    // The index says where files of shared storage came from, and only those.
    const QString index = QString::fromUtf8(readFile(m_pc.phoneFolder(u"Telefono"_s) + u"/.vellmora-indice.jsonl"_s));
    EXPECT_TRUE(index.contains(u"\"p\":\"/storage/emulated/0/DCIM/a.jpg\""_s)) << index.toStdString();
    // A WhatsApp file is not from shared storage: its line carries its digest, no origin.
    for (const QString& line : index.split(u'\n')) {
        if (line.contains(u"msgstore"_s)) {
            EXPECT_FALSE(line.contains(u"\"p\""_s)) << line.toStdString();
        }
    }

    BackupRunner again = makeRunner();
    const BackupSummary second = run(again, {u"DCIM"_s, u"Documents"_s}, extra);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.filesCopied, 0);
    EXPECT_EQ(second.filesSkipped, 3);
    // One end notice for each run, also for the second, which copied nothing.
    EXPECT_EQ(m_pc.cancels(), (QStringList{u"done"_s, u"done"_s}));
}

// Two full batches and 50 files more give three questions to the PC. Files to copy and files
// skipped together count those the PC has answered for, so their sum must go 0, batch, 2 * batch,
// 2 * batch + 50.
TEST_F(BackupRunnerTest, AsksInBatches)
{
    constexpr int batch = BackupRunner::BATCH_SIZE;
    for (int i = 0; i < 2 * batch + 50; ++i)
        put(u"Pictures/p%1.txt"_s.arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i));
    QList<qint64> seen;
    const qint64 mark = TestSupport::logLength();
    BackupRunner runner = makeRunner([&seen](const BackupProgress& p) {
        // The files of the answered batches are copied meanwhile: their progress repeats the counts.
        const qint64 known = p.filesToCopy + p.filesSkipped;
        // Keeps a value only when it differs from the last one, so the list holds one entry for
        // each step.
        if (p.phase == BackupPhase::Comparing && (seen.isEmpty() || seen.last() != known))
            seen << known;
    });
    const BackupSummary summary = run(runner, {u"Pictures"_s});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.filesCopied, 2 * batch + 50);
    EXPECT_EQ(summary.filesVerified, 2 * batch + 50);
    EXPECT_EQ(seen, (QList<qint64>{0, batch, 2 * batch, 2 * batch + 50}));
    // One line of the PC per prepare-upload.
    EXPECT_TRUE(TestSupport::logContains(u"Backup da Telefono: %1 file da copiare, 0 già presenti"_s.arg(batch), mark));
    EXPECT_TRUE(TestSupport::logContains(u"Backup da Telefono: 50 file da copiare, 0 già presenti"_s, mark));
}

// The PC already holds the first 1000 of 5000 bytes, so only 4000 may travel. The kept part counts
// only together with a record of the same size and modification time, which is why the phone's
// file is given a known time first.
TEST_F(BackupRunnerTest, ResumesFromTheOffsetThePcHolds)
{
    const QByteArray content = bytes(5000, 'r');
    put(u"DCIM/big.bin"_s, content);
    // A work file kept by an earlier upload of this same file (size and time recorded).
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QFile phoneFile(storage() + u"/DCIM/big.bin"_s);
    // The time is set through the open handle after the content has been written, since a later
    // write would change it again. It is a whole second, so no fraction can get lost on the way.
    ASSERT_TRUE(phoneFile.open(QIODevice::ReadWrite)
                && phoneFile.setFileTime(modified, QFileDevice::FileModificationTime));
    phoneFile.close();
    writeFile(stored(u"DCIM/big.bin"_s) + u".part"_s, content.left(1000));
    Core::Transfer::PartRecords::remember(m_pc.phoneFolder(u"Telefono"_s), u"DCIM/big.bin"_s, content.size(), modified);
    BackupRunner runner = makeRunner();
    const BackupSummary summary = run(runner, {u"DCIM"_s});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.bytesCopied, 4000);
    // The start comes from the work file and the rest from the upload. The pattern of bytes()
    // makes a piece joined at the wrong place visible.
    EXPECT_EQ(readFile(stored(u"DCIM/big.bin"_s)), content);
}

// Each case ends the run at another point: at the question, at the upload, or by a stop the PC
// already holds when the run begins. Only the last may be reported as stopped by the PC.
TEST_F(BackupRunnerTest, EndsEarlyWithTheRightMessage)
{
    // A status of 0 forces nothing and leaves that request to the receiver's normal answer.
    struct Case {
        const char* name;
        int prepareStatus;
        int uploadStatus;
        bool stopFirst;
        QString message;
        bool pcStopped;
    };
    const QList<Case> cases{
        {"prepare refused", 403, 0, false,
         u"Il PC non accetta il backup in questo momento. Riapri Vellmora+ sul PC e riprova."_s, false},
        {"prepare failed", 500, 0, false, u"Il PC ha avuto un problema (codice 500). Riprova tra poco."_s, false},
        {"disk full", 0, 507, false, u"Il PC non riesce a salvare i file. Controlla il disco dei backup."_s, false},
        {"stopped on the PC", 0, 0, true, u"Backup interrotto dal PC."_s, true},
    };
    put(u"DCIM/a.jpg"_s, "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new PC for each case: a forced status or a stop would otherwise reach the next one.
        TestPc pc(PHONE);
        pc.prepareStatus = c.prepareStatus;
        pc.uploadStatus = c.uploadStatus;
        if (c.stopFirst)
            pc.receiver().stopBackupFrom(PHONE);
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage());
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.message, c.message);
        EXPECT_EQ(runner.pcStopped(), c.pcStopped);
    }
}

TEST_F(BackupRunnerTest, AFullDiskStopsEveryUploadInFlight)
{
    // More files than uploads in flight: after the first refusal no new upload starts.
    for (int i = 0; i < 40; ++i)
        put(u"DCIM/p%1.jpg"_s.arg(i), bytes(1000 + i, 'd'));
    m_pc.uploadStatus = 507;
    BackupRunner runner = makeRunner();
    const BackupSummary summary = run(runner, {u"DCIM"_s});
    EXPECT_FALSE(summary.ok);
    EXPECT_EQ(summary.message, u"Il PC non riesce a salvare i file. Controlla il disco dei backup."_s);
    // An upper limit, not an exact number: uploads that had started before the first refusal came
    // back may still reach the PC, but no further one may start.
    EXPECT_LE(m_pc.uploads, BackupRunner::UPLOADS_IN_FLIGHT);
    EXPECT_EQ(summary.filesCopied, 0);
}

// Asking and copying overlap, so an error on either side has to end the other too. One case fails
// the second question while files of the first batch are being sent, the other fails the uploads
// while questions may still be open.
TEST_F(BackupRunnerTest, AnErrorWhileCopyingTheFirstBatchesEndsBothComparingAndCopying)
{
    // The first batch's files are on their way while the PC is asked about the second.
    constexpr int files = BackupRunner::BATCH_SIZE + 10;
    for (int i = 0; i < files; ++i)
        put(u"DCIM/p%1.jpg"_s.arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i));
    struct Case {
        const char* name;
        int prepareStatus;
        int uploadStatus;
        QString message;
    };
    const QList<Case> cases{
        {"second batch refused", 500, 0, u"Il PC ha avuto un problema (codice 500). Riprova tra poco."_s},
        {"disk full", 0, 507, u"Il PC non riesce a salvare i file. Controlla il disco dei backup."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc(PHONE);
        pc.prepareStatus = c.prepareStatus;
        // The forced status applies from index 1, the second question, so the first batch is
        // accepted and its files really are under way.
        pc.prepareStatusFrom = 1;
        pc.uploadStatus = c.uploadStatus;
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage());
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.message, c.message);
        EXPECT_LT(summary.filesCopied, files);
        // Only uploads in flight at the moment of the error may count as errors. The files still
        // waiting were not tried and must not be added.
        EXPECT_LE(summary.errors, BackupRunner::UPLOADS_IN_FLIGHT)
            << "the stopped uploads are not counted file by file";
        // "done" tells the PC that the backup ended well, so it must not go out after a failed
        // run.
        EXPECT_FALSE(pc.cancels().contains(u"done"_s));
        // This limit holds only for the full disk. In the other case the uploads of the first
        // batch succeed, and more of them may have started before the second question failed.
        if (c.uploadStatus) {
            EXPECT_LE(pc.uploads, BackupRunner::UPLOADS_IN_FLIGHT);
        }
    }
}

// Several files report progress at the same time. The sum must not pass the amount to copy at any
// notice and must end exactly on the total, which a file counted twice or left out would break.
TEST_F(BackupRunnerTest, ProgressAddsUpAcrossUploadsInFlight)
{
    qint64 total = 0;
    for (int i = 0; i < 30; ++i) {
        // Ten files of 307200 bytes among twenty of 100 to 129, so small ones finish while large
        // ones are still on their way: 3074300 bytes in all.
        const qint64 size = i % 3 == 0 ? 300 * 1024 : 100 + i;
        put(u"Pictures/p%1.bin"_s.arg(i), bytes(size, char('a' + i)));
        total += size;
    }
    qint64 highest = 0;
    bool overshot = false;
    BackupRunner runner = makeRunner([&](const BackupProgress& p) {
        overshot = overshot || p.bytesCopied > p.bytesToCopy;
        highest = std::max(highest, p.bytesCopied);
    });
    const BackupSummary summary = run(runner, {u"Pictures"_s});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.filesCopied, 30);
    EXPECT_EQ(summary.bytesCopied, total);
    EXPECT_EQ(highest, total);
    EXPECT_FALSE(overshot);
    // A sample of five files, with large ones (0 and 21) as well as small ones (7, 14 and 28).
    for (int i = 0; i < 30; i += 7)
        EXPECT_EQ(readFile(stored(u"Pictures/p%1.bin"_s.arg(i))), readFile(storage() + u"/Pictures/p%1.bin"_s.arg(i)));
}

TEST_F(BackupRunnerTest, CountsRefusedFilesAndGoesOn)
{
    put(u"DCIM/a.jpg"_s, "abc");
    put(u"DCIM/b.jpg"_s, "defg");
    // A 403 that is not the PC's stop (its configuration says so) is a refused file too.
    for (const int status : {500, 403}) {
        SCOPED_TRACE(status);
        TestPc pc(PHONE);
        pc.uploadStatus = status;
        const qint64 mark = TestSupport::logLength();
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage());
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        // A refused file is counted as an error but doesn't make the run fail, and the runner goes
        // on to the next one.
        EXPECT_TRUE(summary.ok);
        EXPECT_FALSE(runner.pcStopped());
        EXPECT_EQ(summary.errors, 2);
        EXPECT_EQ(summary.filesCopied, 0);
        // "abc" and "defg" make 7 bytes. They count as handled even though the PC kept neither
        // file, so bytesCopied can be above zero while filesCopied is 0.
        EXPECT_EQ(summary.bytesCopied, 7);
        EXPECT_TRUE(TestSupport::logContains(u"Il PC ha rifiutato DCIM/a.jpg"_s, mark));
    }
}

// The user learns why the PC refused a file: its message for the user, else its plain
// message in the phone's words where the phone knows them, else the status code.
TEST_F(BackupRunnerTest, TellsThePcsReasonForTheFirstRefusedFile)
{
    put(u"DCIM/a.jpg"_s, "abc");
    // The first body has both keys, which shows that the text meant for the user goes before the
    // plain one. The last has neither, so the status forced below, 500, must appear in its place.
    const struct {
        const char* name;
        Core::Json body;
        QString reason;
    } cases[] = {
        {"message for the user",
         {{"message", "x"}, {"vellmoraMessage", "la cartella dei backup non è scrivibile: /b"}},
         u"la cartella dei backup non è scrivibile: /b"_s},
        {"plain message", {{"message", "Ricezione interrotta"}}, u"Ricezione interrotta"_s},
        {"no message", Core::Json::object(), u"codice 500"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc(PHONE);
        pc.uploadStatus = 500;
        pc.uploadBody = c.body;
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage());
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        EXPECT_TRUE(summary.ok);
        EXPECT_EQ(summary.errors, 1);
        EXPECT_EQ(runner.firstError(), u"Il PC ha rifiutato DCIM/a.jpg: "_s + c.reason);
    }
}

// A scan that finds nothing ends the run inside the scan's own notice: the run still
// returns its summary (an empty folder, and no folder at all).
TEST_F(BackupRunnerTest, NothingFoundEndsWellWithoutARequest)
{
    // Makes a folder that exists but holds no file, for the first of the two runs.
    ASSERT_TRUE(QDir().mkpath(storage() + u"/DCIM/Camera"_s));
    for (const QStringList& folders : {QStringList{u"DCIM"_s}, QStringList{}}) {
        BackupRunner runner = makeRunner();
        const BackupSummary summary = run(runner, folders);
        EXPECT_TRUE(summary.ok);
        EXPECT_EQ(summary.filesCopied + summary.filesSkipped + summary.errors, 0);
    }
    // Both runs used m_pc, so this one count covers the two of them.
    EXPECT_EQ(m_pc.prepares, 0);
}

// With 2000 small files many requests are short and close together, so the stop falls between
// uploads that are finished, in flight and not yet started. The run must end as one stop by the
// PC, not as a series of refused files.
TEST_F(BackupRunnerTest, AStopFromThePcAmongManySmallFilesEndsTheRunAsStopped)
{
    constexpr int FILES = 2000;
    for (int i = 0; i < FILES; ++i)
        put(u"DCIM/s%1.txt"_s.arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i));
    bool stopAsked = false;
    BackupRunner runner = makeRunner([&](const BackupProgress& p) {
        // Progress comes many times after the 50th file. The flag is set before the stop is
        // posted, so the stop is asked for once.
        if (p.phase == BackupPhase::Copying && p.filesCopied >= 50 && !stopAsked) {
            stopAsked = true;
            // The user's "Interrompi" on the PC, from the PC's own turn of the event loop.
            QTimer::singleShot(0, &m_pc.receiver(), [this] { m_pc.receiver().stopBackupFrom(PHONE); });
        }
    });
    const BackupSummary summary = run(runner, {u"DCIM"_s});
    // Without this, a run that had ended before the stop would fail below with results that don't
    // show why.
    ASSERT_TRUE(stopAsked);
    EXPECT_FALSE(summary.ok);
    EXPECT_EQ(summary.message, u"Backup interrotto dal PC."_s);
    EXPECT_TRUE(runner.pcStopped());
    EXPECT_LT(summary.filesCopied, FILES);
    EXPECT_LE(summary.errors, BackupRunner::UPLOADS_IN_FLIGHT) << "refused uploads are not counted file by file";
    EXPECT_FALSE(m_pc.cancels().contains(u"done"_s));
}

// Both stops give the user the same message, but the PC is treated differently: a user's stop is
// announced to it, while a run out of time sends no cancel.
TEST_F(BackupRunnerTest, CancelAndTimeLimitStopTheUpload)
{
    // 64 MiB, so that the upload is still going on when the first copied bytes are reported.
    put(u"DCIM/big.bin"_s, bytes(64 * 1024 * 1024, 'c'));
    for (const bool forTime : {false, true}) {
        SCOPED_TRACE(forTime ? "time limit" : "user stop");
        TestPc pc(PHONE);
        // The callback has to exist before the runner it acts on. It keeps a reference to this
        // pointer, which is set before the run starts, so it is not null when progress arrives.
        BackupRunner* self = nullptr;
        BackupRunner runner(
            m_me,
            [&self, forTime](const BackupProgress& p) {
                // Acts only after some bytes have gone, so the stop hits an upload in progress,
                // and not again once the runner is cancelled.
                if (p.phase == BackupPhase::Copying && p.bytesCopied > 0 && !self->cancelled())
                    forTime ? self->stopForTime() : self->cancel();
            },
            pc.info(), TestPc::TOKEN, storage());
        self = &runner;
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        EXPECT_FALSE(summary.ok);
        EXPECT_EQ(summary.message, u"Backup interrotto. La prossima volta riprenderà da dove si è fermato."_s);
        EXPECT_EQ(runner.stoppedForTime(), forTime);
        if (forTime) {
            EXPECT_TRUE(pc.cancels().isEmpty());
        } else {
            // The notice may reach the PC after the run has returned, hence the wait before the
            // exact comparison.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !pc.cancels().isEmpty(); }));
            EXPECT_EQ(pc.cancels(), QStringList{QString()});
        }
    }
}

// The folder gives 2 * batch + 10 files and the extra list two more, one of which is already among
// them, so 2 * batch + 11 must be found and copied. A second offer of the same path would change
// the count.
TEST_F(BackupRunnerTest, OffersWhatTheScanFindsAndEachExtraItemOnce)
{
    constexpr int batch = BackupRunner::BATCH_SIZE;
    for (int i = 0; i < 2 * batch + 10; ++i)
        put(u"Pictures/%1/p%2.txt"_s.arg(i % 7).arg(i), QByteArray::number(i));
    // One extra file names a file the folders give too, the other is its own.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + u"/db.crypt15"_s, "db");
    // Item 0 falls in folder 0 and holds the single character "0", hence the size of 1 given here.
    // Path, size and time all match what the scan finds.
    const QList<ScanItem> extra{{storage() + u"/Pictures/0/p0.txt"_s, u"Pictures/0/p0.txt"_s, 1,
                                 QFileInfo(storage() + u"/Pictures/0/p0.txt"_s).lastModified()},
                                {elsewhere.path() + u"/db.crypt15"_s, u"Backup WhatsApp/db.crypt15"_s, 2,
                                 QFileInfo(elsewhere.path() + u"/db.crypt15"_s).lastModified()}};
    const qint64 mark = TestSupport::logLength();
    BackupRunner runner = makeRunner();
    const BackupSummary summary = run(runner, {u"Pictures"_s}, extra);
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.filesCopied, 2 * batch + 11);
    EXPECT_EQ(summary.errors, 0);
    EXPECT_TRUE(TestSupport::logContains(u"Trovati %1 file (0 non leggibili)"_s.arg(2 * batch + 11), mark));
    EXPECT_EQ(readFile(stored(u"Backup WhatsApp/db.crypt15"_s)), "db");
    EXPECT_EQ(m_pc.cancels(), QStringList{u"done"_s});
}

// The cancel comes with the first notice of comparing, before any question is sent. The run must
// still end and return its summary, with the scan possibly unfinished, and the PC must hear
// nothing.
TEST_F(BackupRunnerTest, ACancelWhileTheScanRunsEndsTheRun)
{
    constexpr int batch = BackupRunner::BATCH_SIZE;
    // Spread over 50 folders, so that the walk has many steps left when the cancel arrives.
    for (int i = 0; i < 3 * batch; ++i)
        put(u"Pictures/%1/p%2.txt"_s.arg(i % 50).arg(i), "x");
    BackupRunner* self = nullptr;
    BackupRunner runner = makeRunner([&self](const BackupProgress& p) {
        // The first batch is about to be asked: the scan may still be walking.
        if (p.phase == BackupPhase::Comparing && !self->cancelled())
            self->cancel();
    });
    self = &runner;
    const BackupSummary summary = run(runner, {u"Pictures"_s});
    EXPECT_FALSE(summary.ok);
    EXPECT_EQ(summary.message, u"Backup interrotto. La prossima volta riprenderà da dove si è fermato."_s);
    EXPECT_EQ(summary.filesCopied + summary.filesSkipped, 0);
    EXPECT_TRUE(m_pc.cancels().isEmpty()) << "no batch was asked, so there is no session to end";
}

// Here the requested folder doesn't exist at all, which must end as well as an empty one does. No
// session was opened, so no end notice is sent either.
TEST_F(BackupRunnerTest, NothingToSendMakesNoRequest)
{
    BackupRunner runner = makeRunner();
    const BackupSummary summary = run(runner, {u"DCIM"_s});
    EXPECT_TRUE(summary.ok);
    EXPECT_EQ(summary.filesCopied + summary.filesSkipped + summary.bytesCopied, 0);
    EXPECT_TRUE(m_pc.cancels().isEmpty());
}

// Address, port and token are right, and only the expected fingerprint differs from the
// certificate the receiver shows. The user reads the usual text about an unreachable PC, and the
// log tells the real reason.
TEST_F(BackupRunnerTest, RefusesAPcWithAnotherCertificate)
{
    put(u"DCIM/a.jpg"_s, "abc");
    Core::Identity::DeviceInfo impostor = m_pc.info();
    impostor.fingerprint = QString(64, u'A');
    const qint64 mark = TestSupport::logLength();
    BackupRunner runner(m_me, {}, impostor, TestPc::TOKEN, storage());
    const BackupSummary summary = run(runner, {u"DCIM"_s});
    EXPECT_FALSE(summary.ok);
    EXPECT_TRUE(summary.message->startsWith(u"Il PC non è raggiungibile"_s));
    EXPECT_TRUE(TestSupport::logContains(u"Certificato inatteso da 127.0.0.1"_s, mark));
    EXPECT_FALSE(QFileInfo::exists(stored(u"DCIM/a.jpg"_s)));
}

// The server completes the TLS handshake as the paired PC and then says nothing, so neither a
// refused connection nor a wrong certificate can end the run, only its limits.
TEST_F(BackupRunnerTest, ASilentPcEndsTheRunAtItsLimits)
{
    // The offer and then the stop question hear nothing after the handshake.
    put(u"DCIM/a.jpg"_s, "abc");
    TestSupport::SilentTlsServer silent(TestPc::identity());
    Core::Identity::DeviceInfo mute = m_pc.info();
    mute.port = silent.port();
    const qint64 mark = TestSupport::logLength();
    // The first limit is for requests such as the question and the end notice, the second for
    // uploads. The log gives 300 ms as 1 s.
    BackupRunner runner(m_me, {}, mute, TestPc::TOKEN, storage(), Phone::PcLimits{300ms, 300ms});
    // Gives no list at all, where the run helper gives one that may be empty. The run must accept
    // both.
    BackupRunner::ExtraItems none = []() -> QCoro::Task<std::optional<QList<ScanItem>>> { co_return std::nullopt; };
    const auto summary = TestSupport::resultWithin(runner.run({u"DCIM"_s}, none), 120s);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->ok);
    EXPECT_EQ(summary->message, UNREACHABLE);
    // At least one connection for the offer and one to ask whether the PC had stopped the backup.
    EXPECT_GE(silent.handshakes(), 2);
    EXPECT_TRUE(TestSupport::logContains(u"Backup non riuscito: nessun progresso con 127.0.0.1 da 1 s"_s, mark));
}

// In each case one route stays silent and its own limit is the short one, while the other limit is
// 30 s. The time in the log therefore shows which of the two ended the wait.
TEST_F(BackupRunnerTest, AnUnansweredUploadOrEndNoticeEndsAtItsLimit)
{
    struct Case {
        const char* name;
        Receiver::Route silent;
        Phone::PcLimits limits;
        bool ok;
        QString logged;
    };
    // Generous limits for what the PC does answer, even on a busy machine.
    const Case cases[] = {
        {"upload",
         Receiver::Route::Upload,
         {30s, 500ms},
         false,
         u"Backup non riuscito: nessun progresso con 127.0.0.1 da 1 s"_s},
        {"end notice",
         Receiver::Route::Cancel,
         {2s, 30s},
         true,
         u"Non riesco ad avvisare il PC della fine del backup: nessun progresso con 127.0.0.1 da 2 s"_s},
    };
    put(u"DCIM/a.jpg"_s, "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc(PHONE);
        // From here on the PC takes requests on this route without answering them and goes on
        // answering the others.
        pc.hold(c.silent);
        const qint64 mark = TestSupport::logLength();
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage(), c.limits);
        BackupRunner::ExtraItems none = []() -> QCoro::Task<std::optional<QList<ScanItem>>> { co_return std::nullopt; };
        const auto summary = TestSupport::resultWithin(runner.run({u"DCIM"_s}, none), 120s);
        ASSERT_TRUE(summary);
        // An upload without an answer makes the run fail. An end notice without one does not: the
        // file has already been copied by then, so the run stays ok, has no message for the user
        // and leaves a line in the log.
        EXPECT_EQ(summary->ok, c.ok);
        EXPECT_EQ(summary->message, c.ok ? std::nullopt : std::optional(UNREACHABLE));
        // Exactly one request was held, so the runner didn't send it again after the limit passed.
        EXPECT_EQ(pc.heldRequests(), 1);
        EXPECT_TRUE(TestSupport::logContains(c.logged, mark));
    }
}

// Bytes damaged between the phone's read and the PC's disk (a hook in the PC's receive
// path): the file goes again from its start, and one that keeps arriving wrong is a failed
// file that is never stored.
TEST_F(BackupRunnerTest, AFileThatArrivesDamagedIsSentAgainOrFails)
{
    // With one damaged send the second arrives whole and the file is verified. With SEND_ATTEMPTS
    // damaged sends the runner uses up its tries and counts a single error, not one for each try.
    const struct {
        const char* name;
        int damagedSends;
        qint64 verified;
        qint64 errors;
    } cases[] = {
        {"first send damaged", 1, 1, 0},
        {"every send damaged", BackupRunner::SEND_ATTEMPTS, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc{PHONE};
        QTemporaryDir storage;
        // The marker is 10 bytes long, so the file has 90010. The repeating pattern after it can't
        // produce the marker again, so a chunk that starts with it is the beginning of a send.
        const QByteArray a = "START-OF-A" + bytes(90'000, 'a'); // the marker begins only the first chunk
        writeFile(storage.path() + u"/DCIM/a.jpg"_s, a);
        writeFile(storage.path() + u"/DCIM/b.jpg"_s, bytes(2'000, 'b'));
        qint64 sends = 0;
        // Counts how many times a.jpg starts and damages the first damagedSends of them by
        // flipping one bit of the "F" at index 7. The length stays the same, so only a comparison
        // of the content can notice it. The test for the marker also ensures that index 7 exists.
        pc.receiver().uploads().setChunkHookForTests([&sends, &c](QByteArray& chunk) {
            if (chunk.startsWith("START-OF-A") && sends++ < c.damagedSends)
                chunk[7] = char(chunk[7] ^ 0x40);
        });
        const qint64 mark = TestSupport::logLength();
        BackupRunner runner(m_me, {}, pc.info(), TestPc::TOKEN, storage.path());
        const BackupSummary summary = run(runner, {u"DCIM"_s});
        EXPECT_TRUE(summary.ok);
        EXPECT_EQ(summary.errors, c.errors);
        // The 1 is b.jpg, which has no marker and arrives whole in both cases. It also shows that
        // a file that fails doesn't hold back the others.
        EXPECT_EQ(summary.filesVerified, 1 + c.verified);
        EXPECT_EQ(summary.filesCopied, 1 + c.verified);
        const QString folder = pc.phoneFolder(u"Telefono"_s);
        EXPECT_EQ(readFile(folder + u"/DCIM/b.jpg"_s), bytes(2'000, 'b'));
        if (c.errors == 0) {
            EXPECT_EQ(readFile(folder + u"/DCIM/a.jpg"_s), a);
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder + u"/DCIM/a.jpg"_s)) << "a damaged copy was stored";
            EXPECT_TRUE(TestSupport::logContains(u"Il PC ha rifiutato DCIM/a.jpg"_s, mark));
        }
        EXPECT_TRUE(TestSupport::logContains(u"Il file DCIM/a.jpg è arrivato diverso sul PC"_s, mark));
        EXPECT_TRUE(TestSupport::logContains(u"%1 verificati"_s.arg(summary.filesVerified), mark));
    }
}

} // namespace
