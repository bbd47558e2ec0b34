/*
 * Drives the receiver through real HTTPS requests and checks the answers, the files on disk, the
 * index and the backup activity. A prepare-upload offers files; its answer names the ones wanted,
 * with a session id, a token for each and, for a resumed backup file, an offset. The uploads must
 * carry those values, and a cancel ends a backup session. Files, index lines and part records that
 * should influence an answer have to be in place before the prepare. Time limits counted in
 * seconds or minutes are mostly tested by moving the fixture's clock, m_now, instead of waiting.
 */
#include "core/transfer/uploadsessions.h"

#include "core/http/httplimits.h"
#include "core/transfer/backupindex.h"
#include "core/transfer/partrecords.h"
#include "core/transfer/prepareuploadbody.h"
#include "core/transfer/storepaths.h"
#include "gunzip.h"
#include "receiverfixture.h"
#include "smallfilesystem.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Json;
using Core::Transfer::BackupState;
using Core::Transfer::PrepareUploadBody;
using Core::Transfer::StorePaths;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// The same instant as MODIFIED_TIME, once as the text a phone sends and once as the time set on
// disk; the two must change together.
const QString MODIFIED = u"2025-03-04T20:07:00.000Z"_s;
const QDateTime MODIFIED_TIME = QDateTime(QDate(2025, 3, 4), QTime(20, 7), Qt::UTC);

// Byte i is seed + i % 23: with 'a', byte 22 is 'w' and byte 23 is 'a' again. A shorter result is
// a prefix of a longer one with the same seed, and different seeds tell two contents of equal
// length apart.
QByteArray bytes(qint64 n, char seed = 'a')
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// A missing key gives an empty string, so a token or session id absent from an answer is sent on
// as empty and the upload's status shows the failure.
QString text(const Json& j, const char* key)
{
    return QString::fromStdString(j.value(key, std::string()));
}

// Two names with the same inode are hard links to one file. A failed stat gives 0, so two missing
// paths would compare equal; an equality check needs one of them known to exist.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The "files" object of a prepare-upload, written directly: bodies of tens of thousands
// of entries. `extra` is put in the middle of the list.
QByteArray manyFiles(qsizetype count, const QByteArray& extra = {})
{
    QByteArrayList entries;
    // One place more than `count`, for `extra`.
    entries.reserve(count + 1);
    for (qsizetype i = 0; i < count; ++i) {
        // Entry 0 is "f0" with the file name "DCIM/p0.jpg" and so on, so `extra` has to use an id
        // outside this pattern to remain an entry of its own.
        const QByteArray id = "f" + QByteArray::number(i);
        entries.append('"' + id + R"(":{"id":")" + id + R"(","fileName":"DCIM/p)" + QByteArray::number(i)
                       + R"(.jpg","size":10,"metadata":{"modified":"2025-03-04T20:07:00.000Z"}})");
    }
    if (!extra.isEmpty())
        entries.insert(count / 2, extra);
    // With a count of 0 the insertion index is 0 too, and the object holds just `extra`; without
    // that it is an empty object.
    return '{' + entries.join(',') + '}';
}

// Holds the worker that takes a WhatsApp file from another day, where the link is refused
// and the copy begins, until the test opens it (a minute at most).
class CopyGate {
public:
    // The hook captures this gate, so it must not stay installed after the gate is gone; the
    // destructor removes it.
    CopyGate()
    {
        StorePaths::setHardLinkHookForTests([this] { return hold(); });
    }
    // Opening comes first: when a failed assertion leaves the test early, a worker may still be
    // waiting in hold() and would otherwise sleep out its minute.
    ~CopyGate()
    {
        open();
        StorePaths::setHardLinkHookForTests({});
    }
    bool entered() const { return m_entered; }
    // The flag is set under the mutex, so a worker between its check and its sleep can't miss the
    // wake-up. It is not reset, so a gate works once and a second call, such as the destructor's,
    // changes nothing.
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_wake.notify_all();
    }

private:
    // Runs on the worker's thread. It reports its arrival before it takes the lock, then waits;
    // with the gate already open the wait ends at once. Returning false refuses the link, which is
    // what sends the worker on to the copy.
    bool hold()
    {
        m_entered = true;
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
        return false;
    }

    // Atomic because the test polls it through entered() without taking the mutex; m_open is read
    // and written under the mutex instead.
    std::atomic<bool> m_entered{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
};

// Adds the steps the tests share on top of the fixture's prepare, upload and cancel: hand-written
// request bodies, whole uploads of a file or a batch, index entries set up in advance, and views
// of the resulting files, activity and restore index. Unless told otherwise, the helpers act for
// the phone PHONE_A.
class UploadSessionsTest : public ReceiverFixture {
protected:
    // Joins the request as text, so it can carry what a JSON object can't hold, such as a repeated
    // id or a cut-off end. `files` and `info` go in as they are and must already be encoded; the
    // token is not escaped. A quick send is marked by leaving the mode out, not by another value.
    static QByteArray rawPrepareBody(const QByteArray& files, const QString& token, bool backup = true,
                                     const QByteArray& info = {})
    {
        const QByteArray sender = info.isEmpty() ? R"({"alias":"Pixel","fingerprint":")" + PHONE_A.toUtf8() + R"("})"
                                                 : info;
        const QByteArray mode = backup ? R"("mode":"backup",)" : "";
        return R"({"info":)" + sender + R"(,"vellmora":{)" + mode + R"("token":")" + token.toUtf8() + R"("},"files":)"
               + files + '}';
    }
    HttpsClient::Response prepareRaw(const QByteArray& body)
    {
        return client().post("/api/localsend/v2/prepare-upload", body);
    }
    // Prepares one backup file and uploads its body; returns the upload's status.
    int sendBackupFile(const QString& name, const QByteArray& body, const QString& modified = MODIFIED)
    {
        const Json answer = json(prepare({{"f", file(name, body.size(), modified)}}));
        // An answer that does not ask for the file gives 0, which is neither of the statuses the
        // callers accept, so a name that is silently skipped can't pass as uploaded.
        if (!answer.contains("files") || !answer["files"].contains("f"))
            return 0;
        return upload(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"), body).status;
    }
    QStringList filesOutside(const QString& allowed) const
    {
        QStringList out;
        // Hidden entries are included because work files and index files can have names that start
        // with a dot. Directories are not listed, so a stray empty folder would not show up here.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash keeps a sibling such as "Pixel2" from counting as inside "Pixel".
            if (!path.startsWith(allowed + u'/'))
                out.append(path);
        }
        return out;
    }
    // Asked for again at each use rather than held across requests, since a later prepare can
    // replace a finished or idle activity with a new one.
    const Core::Transfer::BackupActivity* activity(const QString& fingerprint = PHONE_A) const
    {
        return m_receiver->uploads().activityOf(fingerprint);
    }
    // The restore index's "original" of every stored path.
    QHash<QString, QString> restoredOriginals()
    {
        const auto r = client().get("/api/vellmora/v1/restore-index?fingerprint=" + PHONE_A.toUtf8() + "&alias=Pixel",
                                    {{"x-vellmora-token", TOKEN_A.toUtf8()}});
        QHash<QString, QString> out;
        const auto index = Core::parseJson(gunzip(r.body));
        // An answer that can't be parsed or has no files leaves the hash empty, so the callers'
        // comparisons fail instead of this helper.
        if (index && index->contains("files"))
            for (const Json& f : (*index)["files"])
                out.insert(text(f, "stored"), text(f, "original"));
        return out;
    }
    // The index line of a stored file verified as this version (size, time and a digest),
    // as a verified upload leaves it: only such a file counts as stored.
    void vouch(const QString& relative, qint64 size, const QString& modified = MODIFIED)
    {
        Core::Transfer::BackupIndex::Updates updates;
        // The digest text is the same whatever the file holds. The test for linked WhatsApp files
        // looks for this very text in the new day's line.
        const Json entry = {{"s", size}, {"m", Core::toStd(modified)}, {"xxh3", "0123456789abcdef0123456789abcdef"}};
        updates.emplace_back(relative, Core::Transfer::IndexEntryCodec::fromJson(entry));
        // Waits for the merge to finish, so the entry is in the index before the test sends its
        // next prepare.
        QCoro::waitFor(m_indexStore->merge(phoneFolder(), std::move(updates)));
    }
    // Prepares and uploads every offered file of one batch; the upload statuses by file id.
    QHash<QString, int> sendBatch(const QByteArray& body, const QHash<QString, QByteArray>& contents)
    {
        const auto r = client().post("/api/localsend/v2/prepare-upload", body);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        const Json answer = json(r);
        QHash<QString, int> statuses;
        // A QHash has no fixed order, so the files of a batch are uploaded in varying order and no
        // test may count on it. An id that is not asked for gets no entry, and value() then gives
        // 0 for it.
        for (auto it = contents.begin(); it != contents.end(); ++it) {
            const std::string id = it.key().toStdString();
            if (answer.contains("files") && answer["files"].contains(id))
                statuses[it.key()] = upload(text(answer, "sessionId"), it.key(), text(answer["files"], id.c_str()), *it)
                                         .status;
        }
        return statuses;
    }
};

} // namespace

TEST_F(UploadSessionsTest, StoredFilesAreSkippedAndPartFilesResumed)
{
    writeFile(phoneFolder() + u"/DCIM/a.jpg"_s, bytes(10));
    writeFile(phoneFolder() + u"/DCIM/b.jpg"_s, bytes(20));
    // The disk's time may be rounded (FAT keeps even seconds); the index holds the phone's.
    StorePaths::setModified(phoneFolder() + u"/DCIM/a.jpg"_s, MODIFIED_TIME.addSecs(2));
    // The disk times are 2 seconds off in both directions while the index entries below hold the
    // exact time; both files must still count as stored.
    StorePaths::setModified(phoneFolder() + u"/DCIM/b.jpg"_s, MODIFIED_TIME.addSecs(-2));
    vouch(u"DCIM/a.jpg"_s, 10);
    vouch(u"DCIM/b.jpg"_s, 20);
    writeFile(phoneFolder() + u"/DCIM/c.jpg.part"_s, bytes(1000));
    writeFile(phoneFolder() + u"/DCIM/d.jpg.part"_s, bytes(5000));
    // Only c.jpg gets a part record. The part of d.jpg already has the full 5000 bytes, but
    // without a record it earns no offset and the file is sent from the start.
    Core::Transfer::PartRecords::remember(phoneFolder(), u"DCIM/c.jpg"_s, 5000, MODIFIED_TIME);

    // The second name uses a backslash and must still be matched with the stored DCIM/b.jpg.
    const auto r = prepare({{"1", file(u"DCIM/a.jpg"_s, 10, MODIFIED)},
                            {"2", file(u"DCIM\\b.jpg"_s, 20, MODIFIED)},
                            {"3", file(u"DCIM/c.jpg"_s, 5000, MODIFIED)},
                            {"4", file(u"DCIM/d.jpg"_s, 5000, MODIFIED)}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json answer = json(r);
    EXPECT_EQ(answer["files"].size(), 2u);
    EXPECT_TRUE(answer["files"].contains("3") && answer["files"].contains("4"));
    EXPECT_EQ(answer["vellmora"]["offsets"].dump(), R"({"3":1000})");
    ASSERT_TRUE(activity());
    EXPECT_EQ(activity()->skipped, 2);
    EXPECT_EQ(activity()->totalFiles, 2);
    // What is left to send: 5000 - 1000 for c.jpg and the whole 5000 for d.jpg, so 9000. The
    // skipped files add nothing.
    EXPECT_EQ(activity()->totalBytes, 4000 + 5000);

    const QByteArray content = bytes(5000, 'k');
    // Replaces the part with the true first 1000 bytes of `content`; the bytes written before came
    // from another seed and would spoil the comparison of the finished file.
    writeFile(phoneFolder() + u"/DCIM/c.jpg.part"_s, content.left(1000));
    const QString session = text(answer, "sessionId");
    EXPECT_EQ(upload(session, u"3"_s, text(answer["files"], "3"), content.mid(1000), 1000).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/c.jpg"_s), content);
    EXPECT_FALSE(QFile::exists(phoneFolder() + u"/DCIM/c.jpg.part"_s));
    EXPECT_EQ(QFileInfo(phoneFolder() + u"/DCIM/c.jpg"_s).lastModified().toUTC(), MODIFIED_TIME);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 1);
    EXPECT_EQ(upload(session, u"4"_s, text(answer["files"], "4"), content).status, 200);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 1) << "a backup session waits for the phone's cancel";
    EXPECT_EQ(activity()->filesSaved, 2);
    // Saved bytes count whole files, 5000 + 5000, including the 1000 that were already in the
    // part; that is why this is more than totalBytes.
    EXPECT_EQ(activity()->bytesSaved, 10000);
    EXPECT_EQ(cancel(session, true).status, 200);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 0);
    EXPECT_EQ(activity()->state, BackupState::Done) << "the cancel after the last file ends the backup as done";
}

// Size and time are no proof on their own: a power cut can leave a file of the right size
// and time full of zeros, and a rewrite within the time tolerance keeps both.
TEST_F(UploadSessionsTest, OnlyAFileTheIndexVouchesForCountsAsStored)
{
    // The files on disk are alike in size and time, so the index entry and the work file decide
    // each row. An entry just one second off the offered time is not enough, although the test
    // above lets the disk's own time differ by two. A work file beside the stored one means the
    // rename may not have happened, so the file is asked for again.
    const struct {
        const char* name;
        bool vouched;
        QString vouchedTime; // the phone's time the digest was taken for
        bool workFileBeside; // the PC stopped between the digest and the rename
        bool present;
    } cases[] = {
        {"vouched.jpg", true, MODIFIED, false, true},
        {"no-digest.jpg", false, MODIFIED, false, false},
        {"time-shifted.jpg", true, u"2025-03-04T20:07:01.000Z"_s, false, false},
        {"renamed-not.jpg", true, MODIFIED, true, false},
    };
    Json files = Json::object();
    for (const auto& c : cases) {
        const QString rel = u"DCIM/"_s + QString::fromLatin1(c.name);
        writeFile(phoneFolder() + u'/' + rel, bytes(10));
        StorePaths::setModified(phoneFolder() + u'/' + rel, MODIFIED_TIME);
        if (c.vouched)
            vouch(rel, 10, c.vouchedTime);
        if (c.workFileBeside)
            writeFile(phoneFolder() + u'/' + rel + u".part"_s, bytes(10, 'n'));
        files[c.name] = file(rel, 10, MODIFIED);
    }
    const Json answer = json(prepare(files));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wanted means not present: a file is present exactly when its id is missing from the
        // answer.
        EXPECT_EQ(!answer["files"].contains(c.name), c.present) << answer.dump();
    }
}

TEST_F(UploadSessionsTest, OriginalPathsGoToTheIndexAndRemovedDuplicatesAreNotRequested)
{
    // Both entries describe files that are not on disk, marked "dup" with the path of the copy
    // that was kept. The second has no time.
    writeFile(phoneFolder() + u"/.vellmora-indice.jsonl"_s,
              R"({"f":"DCIM/dup.jpg","s":5,"m":"2025-03-04T20:07:01.000Z","r":"dup","k":"DCIM/keep.jpg"})"
              "\n"
              R"({"f":"DCIM/dup2.jpg","s":5,"r":"dup","k":"DCIM/keep.jpg"})"
              "\n");
    // "same" is skipped although its entry is one second later, and "timeless" because neither
    // side has a time. "bigger" differs in size and "timed" has a time its entry lacks, so both
    // are asked for; with "new" that makes three.
    const auto r = prepare({{"same", file(u"DCIM/dup.jpg"_s, 5, MODIFIED)},
                            {"bigger", file(u"DCIM/dup.jpg"_s, 6, MODIFIED)},
                            {"timeless", file(u"DCIM/dup2.jpg"_s, 5)},
                            {"timed", file(u"DCIM/dup2.jpg"_s, 5, MODIFIED)},
                            {"new", file(u"Docs/n.txt"_s, 3, MODIFIED, u"/storage/emulated/0/Docs/n.txt"_s)}});
    const Json answer = json(r);
    EXPECT_EQ(answer["files"].size(), 3u) << r.body.toStdString();
    EXPECT_FALSE(answer["files"].contains("same"));
    EXPECT_FALSE(answer["files"].contains("timeless"));
    EXPECT_EQ(activity()->skipped, 2);
    // Nothing has been uploaded yet, so the line with the phone's original path comes from the
    // prepare itself; it has a size and a time but no digest.
    const QByteArray index = readFile(phoneFolder() + u"/.vellmora-indice.jsonl"_s);
    EXPECT_TRUE(index.contains(
        R"({"f":"Docs/n.txt","p":"/storage/emulated/0/Docs/n.txt","s":3,"m":"2025-03-04T20:07:00.000Z"})"))
        << index.toStdString();
}

TEST_F(UploadSessionsTest, AClientThatDiesMidFileResumesFromTheKeptPart)
{
    const QByteArray content = bytes(300'000, 'r');
    const Json first = json(prepare({{"f", file(u"Movies/clip.mp4"_s, content.size(), MODIFIED)}}));
    const QString part = phoneFolder() + u"/Movies/clip.mp4.part"_s;
    client().postAndDie(uploadTarget(text(first, "sessionId"), u"f"_s, text(first["files"], "f")), content.size(),
                        content.left(120'000));
    // The receiver notices the dead connection some time after the client is gone. Waiting for the
    // counter to fall to 0 as well makes sure the broken upload has been cleaned up before the
    // next prepare.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 120'000 && activity()->bytesReceived == 0; }));
    EXPECT_FALSE(QFile::exists(phoneFolder() + u"/Movies/clip.mp4"_s));

    const Json again = json(prepare({{"f", file(u"Movies/clip.mp4"_s, content.size(), MODIFIED)}}));
    EXPECT_EQ(again["vellmora"]["offsets"]["f"], 120'000);
    // The second prepare adds only what is missing, 300,000 - 120,000 = 180,000, to the first
    // total, which gives 480,000.
    EXPECT_EQ(activity()->totalBytes, 300'000 + 180'000) << "the same running activity continues";
    EXPECT_EQ(upload(text(again, "sessionId"), u"f"_s, text(again["files"], "f"), content.mid(120'000), 120'000).status,
              200);
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/clip.mp4"_s), content);
}

TEST_F(UploadSessionsTest, AnUploadBelowTheMinimumRateIsClosedAndResumesFromItsPart)
{
    Core::Http::HttpLimits limits = Core::Http::HttpLimits::defaults();
    // At 2000 bytes a second, 300 ms call for 600 bytes. The client sends 1000 bytes and then
    // nothing, so it soon falls below the rate, and the short window keeps the test quick.
    limits.minBodyBytesPerSecond = 2000;
    limits.bodyRateWindow = 300ms;
    // The limits are an argument of start(), so the receiver is restarted with them before the
    // first prepare; a session from before the restart is not relied on.
    m_receiver->stop();
    m_receiver->start(0, limits);
    const QByteArray content = bytes(100'000, 's');
    const Json first = json(prepare({{"f", file(u"Movies/slow.mp4"_s, content.size(), MODIFIED)}}));
    HttpsClient slow = client();
    slow.begin("POST", uploadTarget(text(first, "sessionId"), u"f"_s, text(first["files"], "f")), content.size());
    slow.sendMore(content.left(1000));
    // Status 0 stands for a connection that ended without an HTTP answer.
    EXPECT_EQ(slow.answer().status, 0) << "the stalled connection is closed";
    const QString part = phoneFolder() + u"/Movies/slow.mp4.part"_s;
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 1000 && activity()->bytesReceived == 0; }));

    const Json again = json(prepare({{"f", file(u"Movies/slow.mp4"_s, content.size(), MODIFIED)}}));
    EXPECT_EQ(again["vellmora"]["offsets"]["f"], 1000);
    EXPECT_EQ(upload(text(again, "sessionId"), u"f"_s, text(again["files"], "f"), content.mid(1000), 1000).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/Movies/slow.mp4"_s), content);
}

TEST_F(UploadSessionsTest, ShortLongAndWrongUploadsFail)
{
    const Json answer = json(prepare({{"short", file(u"a.bin"_s, 1000)}, {"long", file(u"b.bin"_s, 1000)}}));
    const QString session = text(answer, "sessionId");
    // A wrong token and, below, an unknown session get the same status 403. Neither uses up the
    // file: the right token still reaches the upload afterwards.
    const auto wrong = upload(session, u"short"_s, u"0000"_s, bytes(1000));
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(json(wrong).dump(), R"({"message":"Sessione non valida"})");
    EXPECT_EQ(upload(u"nope"_s, u"short"_s, text(answer["files"], "short"), bytes(10)).status, 403);

    // Ten bytes fewer than the 1000 announced. The request itself is complete, so it is the
    // comparison with the prepared size that makes it fail.
    const auto shortOne = upload(session, u"short"_s, text(answer["files"], "short"), bytes(990));
    EXPECT_EQ(shortOne.status, 500);
    EXPECT_EQ(json(shortOne).dump(), R"({"message":"Ricezione interrotta"})");
    EXPECT_EQ(QFileInfo(phoneFolder() + u"/a.bin.part"_s).size(), 990) << "a backup keeps its work file";
    EXPECT_EQ(upload(session, u"long"_s, text(answer["files"], "long"), bytes(300'000)).status, 500);
    EXPECT_LE(QFileInfo(phoneFolder() + u"/b.bin.part"_s).size(), 1000) << "a longer body is cut off";
    EXPECT_FALSE(QFile::exists(phoneFolder() + u"/b.bin"_s));
    // The bytes of failed uploads are taken out of the running count again, so progress does not
    // include data that was not stored as a file.
    EXPECT_EQ(activity()->bytesReceived, 0);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 1) << "failed files stay expected";

    const Json quick = json(prepare({{"q", file(u"q.jpg"_s, 1000)}}, false));
    EXPECT_EQ(upload(text(quick, "sessionId"), u"q"_s, text(quick["files"], "q"), bytes(10)).status, 500);
    EXPECT_FALSE(QFile::exists(receiveRoot() + u"/Pixel/q.jpg.part"_s)) << "quick send drops its work file";
    // The list holds exactly this text, so the failed backup uploads above produced no status
    // message; only the quick send did.
    EXPECT_EQ(m_statuses, QStringList{u"La ricezione di \"q.jpg\" si è interrotta. Riprova l'invio."_s});
}

TEST_F(UploadSessionsTest, ARetryWhileTheFirstUploadIsInFlightIsRefused)
{
    const QByteArray content = bytes(200'000, 'c');
    const Json answer = json(prepare({{"f", file(u"Docs/f.bin"_s, content.size())}}));
    const QByteArray target = uploadTarget(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"));
    HttpsClient first = client();
    first.begin("POST", target, content.size());
    first.sendMore(content.left(50'000));
    // The retry must meet an upload that is really under way, so the test waits until the first
    // half has reached the work file.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(phoneFolder() + u"/Docs/f.bin.part"_s).size() == 50'000; }));
    // The retry has the right token and is refused all the same. The first upload then completes
    // with the expected content, which shows that the retry wrote nothing into the shared work
    // file.
    EXPECT_EQ(client().post(target, content).status, 500);
    first.sendMore(content.mid(50'000));
    EXPECT_EQ(first.answer().status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/Docs/f.bin"_s), content);
}

TEST_F(UploadSessionsTest, QuickSendFlattensNamesIntoTheStoredPhoneFolder)
{
    // The alias "../Galaxy" belongs to this request only. The folder stays "Pixel", the name
    // stored for the phone, and the alias is not used as a path.
    const Json answer = json(prepare({{"1", file(u"a.jpg"_s, 3)},
                                      {"2", file(u"a.jpg"_s, 3)},
                                      {"3", file(u"photos/a.jpg"_s, 3)},
                                      {"4", file(u".profile"_s, 3)},
                                      {"5", file(u".profile"_s, 3)}},
                                     false, PHONE_A, TOKEN_A, u"../Galaxy"_s));
    EXPECT_FALSE(answer.contains("vellmora"));
    for (const char* id : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(upload(text(answer, "sessionId"), QString::fromLatin1(id), text(answer["files"], id), "abc").status,
                  200)
            << id;
    const QString folder = receiveRoot() + u"/Pixel/"_s;
    // A second file of the same name gets a number before its extension, while the folder in
    // "photos/a.jpg" becomes part of the name. In ".profile" the leading dot does not start an
    // extension, so the number goes to the end.
    for (const QString& name : {u"a.jpg"_s, u"a (1).jpg"_s, u"photos_a.jpg"_s, u".profile"_s, u".profile (1)"_s})
        EXPECT_TRUE(QFile::exists(folder + name)) << name.toStdString();
    ASSERT_EQ(m_received.size(), 5);
    EXPECT_EQ(m_received[1].path, folder + u"a (1).jpg"_s);
    EXPECT_EQ(m_received[1].from, u"../Galaxy"_s) << "the alias sent is only shown";
    EXPECT_TRUE(m_activities.isEmpty()) << "quick send has no backup activity";
}

TEST_F(UploadSessionsTest, IdenticalWhatsAppFileOfAnotherDayIsLinkedNotRequested)
{
    const QString older = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15"_s;
    writeFile(older, bytes(64));
    StorePaths::setModified(older, MODIFIED_TIME);
    // The index holds 20:07:01 while the disk has 20:07:00, and the offer below writes the time
    // without milliseconds. The match therefore has to compare times, not texts, and use the
    // index's time rather than the disk's.
    vouch(u"Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15"_s, 64,
          u"2025-03-04T20:07:01.000Z"_s);
    const auto r = prepare({{"db", file(u"Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15"_s,
                                        64, u"2025-03-04T20:07:01Z"_s)}});
    EXPECT_EQ(json(r)["files"].size(), 0u) << r.body.toStdString();
    const QString newer = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15"_s;
    // Equal inodes show that the new day's name is a hard link and takes no second copy of the
    // data.
    EXPECT_EQ(inodeOf(newer), inodeOf(older));
    // The link is as verified as its source: the new day's entry carries its digest.
    EXPECT_TRUE(readFile(phoneFolder() + u"/.vellmora-indice.jsonl"_s)
                    .contains(R"({"f":"Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15","s":64,)"
                              R"("m":"2025-03-04T20:07:01.000Z","xxh3":"0123456789abcdef0123456789abcdef"})"));

    // A changed file of the new day replaces the link instead of writing into the old day.
    writeFile(older + u".x"_s, {});
    // One byte larger and without a time, so the stored link can't stand for it and the file is
    // asked for.
    const Json changed = json(
        prepare({{"db", file(u"Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15"_s, 65)}}));
    EXPECT_EQ(upload(text(changed, "sessionId"), u"db"_s, text(changed["files"], "db"), bytes(65, 'z')).status, 200);
    EXPECT_EQ(readFile(older), bytes(64));
    EXPECT_EQ(readFile(newer), bytes(65, 'z'));
}

TEST_F(UploadSessionsTest, StopFromThePcDropsUploadsAndRefusesBackupsForNinetySeconds)
{
    const Json answer = json(prepare({{"f", file(u"big.bin"_s, 1'000'000)}}));
    HttpsClient slow = client();
    slow.begin("POST", uploadTarget(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f")), 1'000'000);
    slow.sendMore(bytes(100'000));
    const QString part = phoneFolder() + u"/big.bin.part"_s;
    // Waits for the bytes to reach the disk; otherwise the stop could arrive before there is a
    // part to keep.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 100'000; }));

    // Stopping has several effects that the checks below separate: the open connection ends
    // without an answer, the received count returns to 0, the sessions go, and the part stays for
    // a later resume.
    m_receiver->stopBackupFrom(PHONE_A);
    EXPECT_EQ(slow.answer().status, 0) << "the connection is dropped";
    EXPECT_TRUE(waitUntil([&] { return activity()->bytesReceived == 0; }));
    EXPECT_EQ(QFileInfo(part).size(), 100'000);
    EXPECT_EQ(activity()->state, BackupState::Interrupted);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 0);

    const auto refused = prepare({{"f", file(u"big.bin"_s, 1'000'000)}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(json(refused)["vellmoraMessage"], "Backup interrotto dal PC.");
    EXPECT_EQ(prepare({{"f", file(u"q.bin"_s, 1)}}, false).status, 200) << "quick send is not affected";
    EXPECT_EQ(prepare({{"f", file(u"g.bin"_s, 1)}}, true, PHONE_B, TOKEN_B, u"Galaxy"_s).status, 200);
    // The refusal lasts while fewer than 90 seconds have passed: at 89 the phone is still refused
    // with 409, and at 89 + 1 = 90 it may start again.
    m_now = m_now.addSecs(89);
    EXPECT_TRUE(m_receiver->stoppedByPc(PHONE_A));
    EXPECT_EQ(prepare({{"f", file(u"big.bin"_s, 1'000'000)}}).status, 409);
    m_now = m_now.addSecs(1);
    EXPECT_FALSE(m_receiver->stoppedByPc(PHONE_A));
    const Json resumed = json(prepare({{"f", file(u"big.bin"_s, 1'000'000)}}));
    // This file is offered without a time on both occasions, and that still counts as the same
    // file, so its 100,000 bytes are resumed.
    EXPECT_EQ(resumed["vellmora"]["offsets"]["f"], 100'000);
    EXPECT_EQ(activity()->state, BackupState::Running);
}

TEST_F(UploadSessionsTest, CancelEndsTheBackupAsDoneOrInterrupted)
{
    const Json one = json(prepare({{"f", file(u"1.bin"_s, 1)}}));
    // A second prepare from the same phone opens a second session beside the first instead of
    // replacing it.
    json(prepare({{"f", file(u"2.bin"_s, 1)}}));
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 2);
    const Json quick = json(prepare({{"q", file(u"q.bin"_s, 1)}}, false));
    const qsizetype notices = m_activities.size();
    EXPECT_EQ(cancel(text(quick, "sessionId"), true).status, 200);
    EXPECT_EQ(m_activities.size(), notices) << "a quick-send cancel changes no activity";
    // No file was uploaded, yet the backup ends as done: the flag sent with the cancel decides,
    // not the number of files stored. The same cancel with false, further down, gives Interrupted.
    EXPECT_EQ(cancel(text(one, "sessionId"), true).status, 200);
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 0) << "every backup session of the phone ends";
    EXPECT_EQ(activity()->state, BackupState::Done);
    EXPECT_EQ(cancel(u"unknown"_s, false).body, "{}");

    const Json next = json(prepare({{"f", file(u"3.bin"_s, 1)}}));
    // 1 and not 3: the two files of the finished backup are not carried into the new activity.
    EXPECT_EQ(activity()->totalFiles, 1) << "a finished activity is replaced";
    cancel(text(next, "sessionId"), false);
    EXPECT_EQ(activity()->state, BackupState::Interrupted);
    EXPECT_EQ(activity()->speed, 0);
}

TEST_F(UploadSessionsTest, StoredFilesAreToldInFewNoticesAndTheLastOneIsNeverHeldBack)
{
    constexpr int FILES = 40;
    Json offered = Json::object();
    QHash<QString, QByteArray> contents;
    for (int i = 0; i < FILES; ++i) {
        const QString id = u"f"_s + QString::number(i);
        offered[id.toStdString()] = file(u"DCIM/"_s + id + u".bin"_s, 3);
        contents.insert(id, "abc");
    }
    // Taken before the prepare, so its own notices count towards the limit checked below.
    const qsizetype before = m_activities.size();
    // A file that is not asked for has no status in this loop; waiting for the full count of 40 is
    // what would reveal it.
    for (const int status : sendBatch(Core::dumpJson(prepareBody(offered)), contents))
        EXPECT_EQ(status, 200);

    // No cancel from the phone: the count reaches the window all the same.
    EXPECT_TRUE(waitUntil([this] { return m_activities.last().filesSaved == FILES; }));
    // With 40 files stored there must be fewer than 40 new notices, so several files share one.
    // The last notice still has the final totals, 40 files and 3 * 40 = 120 bytes.
    EXPECT_LT(m_activities.size() - before, FILES) << "one notice per stored file";
    EXPECT_EQ(m_activities.last().bytesSaved, 3 * FILES);
}

TEST_F(UploadSessionsTest, ActivityIdleForTwoMinutesStartsOver)
{
    json(prepare({{"f", file(u"1.bin"_s, 10)}}));
    // The idle time runs from the latest prepare, not from the start. The second comes after 119
    // seconds and joins the activity; the third comes 120 seconds after the second and starts a
    // new one with a count of 1.
    m_now = m_now.addSecs(119);
    json(prepare({{"f", file(u"2.bin"_s, 10)}}));
    EXPECT_EQ(activity()->totalFiles, 2);
    m_now = m_now.addSecs(120);
    json(prepare({{"f", file(u"3.bin"_s, 10)}}));
    EXPECT_EQ(activity()->totalFiles, 1);
}

TEST_F(UploadSessionsTest, RefusalsOfPrepareUpload)
{
    // The pairing check applies to a quick send too: the known fingerprint is of no use without
    // its own token.
    const auto stranger = prepare({{"f", file(u"a"_s, 1)}}, false, PHONE_A, u"stolen"_s);
    EXPECT_EQ(stranger.status, 403);
    EXPECT_EQ(json(stranger)["message"],
              "Questo dispositivo non è abbinato. Abbinalo inquadrando il QR code di Vellmora+ sul PC.");
    // The token is valid but belongs to PHONE_A, so token and fingerprint are checked as a pair.
    EXPECT_EQ(prepare({{"f", file(u"a"_s, 1)}}, true, PHONE_B, TOKEN_A).status, 403) << "a token of another phone";
    // From here the backup folder counts as missing. The request has the right token, and the
    // answer is 503 rather than 403, so that the phone can tell its user to connect the disk.
    m_backupAvailable = false;
    const auto unavailable = prepare({{"f", file(u"a"_s, 1)}});
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_EQ(json(unavailable)["vellmoraMessage"],
              "La cartella dei backup sul PC non è disponibile. Se usi un disco esterno, collegalo e riprova.");
    // The body is valid JSON but a list where an object is needed.
    EXPECT_EQ(client().post("/api/localsend/v2/prepare-upload", "[]").status, 500);
}

TEST_F(UploadSessionsTest, FullDiskAnswers507AndKeepsThePart)
{
    // 256 KiB are 262,144 bytes, so the 1,000,000 byte file runs out of space partway through the
    // upload.
    SmallFileSystem disk(256 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Has to be set before the prepare, which settles where the files of the session go.
    m_backupRootOverride = disk.path();
    // The batch seemed to fit when it was offered (the disk filled up afterwards).
    m_receiver->uploads().setSpaceProbe([](const QString&) {
        return std::optional(Core::Transfer::DiskSpace{qint64(1) << 40, qint64(1) << 41});
    });
    const Json answer = json(prepare({{"f", file(u"huge.bin"_s, 1'000'000)}}));
    const auto r = upload(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"), bytes(1'000'000));
    EXPECT_EQ(r.status, 507);
    EXPECT_EQ(json(r)["vellmoraMessage"], "Il disco dei backup sul PC è pieno. Libera spazio o scegli un altro disco "
                                          "nelle Impostazioni di Vellmora+ sul PC.");
    EXPECT_GT(QFileInfo(disk.path() + u"/Pixel/huge.bin.part"_s).size(), 0);
    // A full disk interrupts the whole backup, unlike a short upload, which fails its own file and
    // leaves the session open.
    EXPECT_EQ(activity()->state, BackupState::Interrupted);
    EXPECT_EQ(activity()->bytesReceived, 0);
}

TEST_F(UploadSessionsTest, TheStoreIsNeverWrittenThroughALink)
{
    const QString outside = m_dir.path() + u"/outside.txt"_s;
    writeFile(outside, "secret");
    QDir().mkpath(phoneFolder() + u"/Docs"_s);
    // The first link stands where the finished file would go, the second where the work file would
    // go, so both places that get written are covered.
    ASSERT_TRUE(QFile::link(outside, phoneFolder() + u"/Docs/t.txt"_s));
    ASSERT_TRUE(QFile::link(outside, phoneFolder() + u"/Docs/p.txt.part"_s));
    EXPECT_EQ(sendBackupFile(u"Docs/t.txt"_s, "hello"), 500);
    const Json answer = json(prepare({{"p", file(u"Docs/p.txt"_s, 5)}}));
    EXPECT_FALSE(answer["vellmora"]["offsets"].contains("p")) << "a linked work file is not resumed";
    // The offset 6 is the length of "secret" behind the link: a receiver that followed the link
    // would find a matching size and append to the outside file.
    EXPECT_EQ(upload(text(answer, "sessionId"), u"p"_s, text(answer["files"], "p"), "hello", 6).status, 500);
    EXPECT_EQ(readFile(outside), "secret");
}

TEST_F(UploadSessionsTest, HostileNamesLandInsideThePhoneFolderOrAreRefused)
{
    // The name with a zero character is given its length, 3 + 1 + 8 = 12 units, because fromUtf16
    // would otherwise stop at the zero.
    const QString cases[] = {
        u"../../outside.txt"_s,
        u"/etc/passwd"_s,
        u"..\\..\\win.ini"_s,
        u"C:\\Windows\\x.dll"_s,
        QString::fromUtf16(u"nul\u0000byte.txt", 12),
        u"ctl\u0001\u001f.txt"_s,
        QString(300, u'n') + u".txt"_s,
        u"CON"_s,
        u"aux.txt"_s,
        u"trailing. . "_s,
        u" blank "_s,
        u"d/"_s.repeated(60) + u"deep.txt"_s,
        u"a/./b/../c.txt"_s,
        u"..."_s,
        u"%2e%2e/x"_s,
    };
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const int status = sendBackupFile(name, "data");
        // Each of these names may be stored under a changed name or fail with 500. A status of 0,
        // for a file not asked for or a connection that broke, is not accepted.
        EXPECT_TRUE(status == 200 || status == 500) << status;
        const Json quick = json(prepare({{"q", file(name, 4)}}, false));
        const int quickStatus = upload(text(quick, "sessionId"), u"q"_s, text(quick["files"], "q"), "data").status;
        EXPECT_TRUE(quickStatus == 200 || quickStatus == 500) << quickStatus;
    }
    // These names clash with the index, its temporary file or a work file, or leave no file name
    // at all. They are turned down at the prepare, so the answer asks for nothing.
    for (const QString& refused :
         {u".vellmora-indice.jsonl"_s, u"x.jpg.part"_s, u"./"_s, u".vellmora-indice.jsonl.tmp"_s}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_EQ(json(prepare({{"f", file(refused, 4)}}))["files"].size(), 0u);
    }
    QStringList stray = filesOutside(phoneFolder());
    // The quick sends of the loop rightly landed in the receive folder, so those files are taken
    // out before the list is judged.
    stray.removeIf([this](const QString& p) { return p.startsWith(receiveRoot() + u"/Pixel/"_s); });
    EXPECT_TRUE(stray.isEmpty()) << stray.join(u'\n').toStdString();
    // The leading slash and the ".." parts are dropped, so the paths continue below the phone's
    // folder. A quick send flattens the same name into "_" instead, as the last check shows.
    EXPECT_TRUE(QFile::exists(phoneFolder() + u"/etc/passwd"_s));
    EXPECT_TRUE(QFile::exists(phoneFolder() + u"/outside.txt"_s));
    EXPECT_TRUE(QFile::exists(receiveRoot() + u"/Pixel/.._.._outside.txt"_s));
}

// A size no file can have, or a path the system could not open again, fails that file
// alone, as a bad name does; the rest of the batch is served.
TEST_F(UploadSessionsTest, ImpossibleSizesAndPathsFailTheirFileOnly)
{
    Json files = Json::object();
    files["ok"] = file(u"ok.bin"_s, 4);
    const struct {
        const char* id;
        Json size;
    } impossible[] = {
        {"two to the 64", Json(18446744073709551616.0)},
        {"largest unsigned", Json(std::numeric_limits<std::uint64_t>::max())},
        {"just past signed", Json(std::uint64_t(1) << 63)},
        {"negative", Json(-1)},
        {"beyond any double", Json(1e300)},
    };
    for (const auto& c : impossible) {
        // Built with size 0 and then overwritten, so the size is the one odd value in the entry.
        Json f = file(QString::fromLatin1(c.id) + u".bin"_s, 0);
        f["size"] = c.size;
        files[c.id] = f;
    }
    // Each folder name has 250 bytes and is allowed by itself, but 17 * 251 + 5 = 4272 bytes
    // exceed the 4096 that Linux accepts for a path.
    files["deep"] = file((QString(250, u'd') + u'/').repeated(17) + u"x.bin"_s, 4);
    const auto answer = prepare(files);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const Json wanted = json(answer)["files"];
    EXPECT_EQ(wanted.size(), 1u);
    EXPECT_TRUE(wanted.contains("ok"));
}

TEST_F(UploadSessionsTest, UploadsNeverGoThroughALinkedFolder)
{
    const QString outside = m_dir.path() + u"/outside"_s;
    QDir().mkpath(outside);
    QDir().mkpath(phoneFolder() + u"/X"_s);
    ASSERT_TRUE(QFile::link(outside, phoneFolder() + u"/X/ldir"_s));
    ASSERT_TRUE(QFile::link(outside, phoneFolder() + u"/Y"_s));
    // A work file already waits behind the link. It must be neither resumed nor removed by the
    // upload of "kept.bin".
    writeFile(outside + u"/kept.bin.part"_s, bytes(2));
    const struct {
        const char* id;
        QString name;
        int status;
    } cases[] = {
        {"linked folder", u"X/ldir/t4.bin"_s, 500},        {"below a linked folder", u"X/ldir/new/t5.bin"_s, 500},
        {"linked top folder", u"Y/t6.bin"_s, 500},         {"a work file behind a link", u"X/ldir/kept.bin"_s, 500},
        {"a real folder beside them", u"X/ok.bin"_s, 200},
    };
    Json files = Json::object();
    QHash<QString, QByteArray> contents;
    for (const auto& c : cases) {
        files[c.id] = file(c.name, 4, MODIFIED);
        contents.insert(QString::fromLatin1(c.id), "data");
    }
    // Sent as one batch, so the 200 for the real folder also shows that the refused neighbours
    // don't spoil it.
    const QHash<QString, int> statuses = sendBatch(Core::dumpJson(prepareBody(files)), contents);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(statuses.value(QString::fromLatin1(c.id)), c.status) << "each file fails alone";
    }
    // Lists folders and hidden entries too, so a "new" folder or a dot-named work file created
    // through the link would show.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"kept.bin.part"_s});
    EXPECT_EQ(readFile(outside + u"/kept.bin.part"_s), bytes(2));
    EXPECT_EQ(readFile(phoneFolder() + u"/X/ok.bin"_s), "data");
}

TEST_F(UploadSessionsTest, AKeptPartIsResumedOnlyForTheSameFile)
{
    const QString name = u"Docs/f.bin"_s;
    const QByteArray first = bytes(5000, 'f');
    const Json answer = json(prepare({{"f", file(name, 5000, MODIFIED)}}));
    // Breaking off after 1000 of 5000 bytes leaves both a part and the record of the size and time
    // it belongs to.
    EXPECT_EQ(upload(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"), first.left(1000)).status, 500);
    ASSERT_EQ(QFileInfo(phoneFolder() + u"/Docs/f.bin.part"_s).size(), 1000);

    const struct {
        const char* name;
        qint64 size;
        QString modified;
        bool resumed;
    } offers[] = {
        {"another time", 5000, u"2025-03-05T09:00:00.000Z"_s, false},
        {"another size", 6000, MODIFIED, false},
        {"no time", 5000, u""_s, false},
        {"the same file", 5000, MODIFIED, true},
    };
    // The order matters: the matching offer comes last and must still find the 1000 bytes. Offers
    // with another size or time therefore neither remove the part nor change its record while
    // nothing is uploaded for them.
    for (const auto& o : offers) {
        SCOPED_TRACE(o.name);
        const Json again = json(prepare({{"f", file(name, o.size, o.modified)}}));
        EXPECT_EQ(again["vellmora"]["offsets"].value("f", 0), o.resumed ? 1000 : 0);
    }

    // The phone's file changed: it starts again at 0 and nothing of the old one stays.
    const QByteArray changed = bytes(5000, 'c');
    const QString newTime = u"2025-03-05T09:00:00.000Z"_s;
    const Json fresh = json(prepare({{"f", file(name, 5000, newTime)}}));
    EXPECT_FALSE(fresh["vellmora"]["offsets"].contains("f"));
    EXPECT_EQ(upload(text(fresh, "sessionId"), u"f"_s, text(fresh["files"], "f"), changed).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/Docs/f.bin"_s), changed);
    // The finished upload leaves no record that would tie a later part to the old version of the
    // file.
    EXPECT_FALSE(Core::Transfer::PartRecords::belongsTo(phoneFolder(), name, 5000, MODIFIED_TIME));
}

TEST_F(UploadSessionsTest, NamesThatMeetInOneStoredNameKeepBothFiles)
{
    const QString com1 = StorePaths::safeName(u"COM1"_s);
    // In each row both names lead to the same stored name. The expected name for "COM1" is
    // computed, so the table does not depend on how reserved names are rewritten.
    const struct {
        const char* name;
        QString first, second, secondStored;
        bool oneBatch;
    } cases[] = {
        {"colon and underscore", u"Docs/a:b"_s, u"Docs/a_b"_s, u"Docs/a_b (1)"_s, false},
        {"trailing blank", u"COM1"_s, u"COM1 "_s, StorePaths::numberedName(com1, 1), false},
        {"trailing dot", u"Pics/x.jpg"_s, u"Pics/x.jpg."_s, u"Pics/x (1).jpg"_s, false},
        {"in one batch", u"Same/q?.txt"_s, u"Same/q_.txt"_s, u"Same/q_ (1).txt"_s, true},
    };
    const QString phone = u"/storage/emulated/0/"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files get the same size and time, which leaves the original path on the phone as
        // the thing that tells them apart.
        const Json one = file(c.first, 3, MODIFIED, phone + c.first);
        const Json two = file(c.second, 3, MODIFIED, phone + c.second);
        // In one batch the clash has to be settled during the prepare, before either file is on
        // disk; in the other rows the second prepare meets the first file already stored.
        if (c.oneBatch) {
            const auto statuses = sendBatch(Core::dumpJson(prepareBody({{"1", one}, {"2", two}})),
                                            {{u"1"_s, "one"}, {u"2"_s, "two"}});
            EXPECT_EQ(statuses.value(u"1"_s), 200);
            EXPECT_EQ(statuses.value(u"2"_s), 200);
        } else {
            EXPECT_EQ(sendBatch(Core::dumpJson(prepareBody({{"1", one}})), {{u"1"_s, "one"}}).value(u"1"_s), 200);
            EXPECT_EQ(sendBatch(Core::dumpJson(prepareBody({{"2", two}})), {{u"2"_s, "two"}}).value(u"2"_s), 200)
                << "the second file is not taken for the first";
        }
        const QString firstStored = StorePaths::safeRelativePath(c.first);
        EXPECT_EQ(readFile(phoneFolder() + u'/' + firstStored), "one");
        EXPECT_EQ(readFile(phoneFolder() + u'/' + c.secondStored), "two");

        // Each file must be matched with its own stored name. If the number were handed out anew,
        // the second file would be asked for on each run.
        const Json rerun = json(prepare({{"1", one}, {"2", two}}));
        EXPECT_EQ(rerun["files"].size(), 0u) << "both are present on the next run: " << rerun.dump();
        const auto originals = restoredOriginals();
        EXPECT_EQ(originals.value(firstStored), phone + c.first);
        EXPECT_EQ(originals.value(c.secondStored), phone + c.second);
    }
}

TEST_F(UploadSessionsTest, ALongNameIsReceivedThroughAShortWorkFile)
{
    // 249 + 4 = 253 bytes fit into a folder entry of 255, but with ".part" added they would be
    // 258, so the work file needs a shorter name.
    const QString name = u"Docs/"_s + QString(249, u'n') + u".bin"_s; // 253 bytes
    const QByteArray content = bytes(3000, 'l');
    const Json answer = json(prepare({{"f", file(name, content.size(), MODIFIED)}}));
    EXPECT_EQ(upload(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"), content.left(1000)).status, 500);
    // The folder is listed instead of a name being assumed: the test fixes the ".part" ending but
    // not how the short name is made.
    const QStringList work = QDir(phoneFolder() + u"/Docs"_s).entryList(QDir::Files);
    ASSERT_EQ(work.size(), 1);
    EXPECT_TRUE(work[0].endsWith(u".part"_s));

    const Json again = json(prepare({{"f", file(name, content.size(), MODIFIED)}}));
    EXPECT_EQ(again["vellmora"]["offsets"].value("f", 0), 1000);
    EXPECT_EQ(upload(text(again, "sessionId"), u"f"_s, text(again["files"], "f"), content.mid(1000), 1000).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u'/' + name), content);
    // The single entry left is the finished file, so the work file with its different name was
    // found again and renamed, not left behind.
    EXPECT_EQ(QDir(phoneFolder() + u"/Docs"_s).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(json(prepare({{"f", file(name, content.size(), MODIFIED)}}))["files"].size(), 0u);
}

TEST_F(UploadSessionsTest, UnsafeCharactersFailNoBatchAndThePhoneNameIsKept)
{
    // Escapes as a phone's encoder writes them; a lone surrogate is no valid JSON text.
    const struct {
        const char* id;
        const char* escaped;
        QString stored;
        QString original; // in the restore index
    } cases[] = {
        {"lone high", R"(x\ud800y.txt)", u"x_y.txt"_s, QString::fromUtf16(u"x\ufffdy.txt")},
        {"lone low", R"(\udc00z.txt)", u"_z.txt"_s, QString::fromUtf16(u"\ufffdz.txt")},
        {"override", R"(x\u202egpj.exe)", u"x_gpj.exe"_s, QString::fromUtf16(u"x\u202egpj.exe")},
        {"isolate", R"(i\u2066.txt)", u"i_.txt"_s, QString::fromUtf16(u"i\u2066.txt")},
        {"delete", R"(d\u007f.txt)", u"d_.txt"_s, QString::fromUtf16(u"d\u007f.txt")},
        {"pair", R"(\ud83d\udcf7.jpg)", QString::fromUtf16(u"\U0001F4F7.jpg"), QString::fromUtf16(u"\U0001F4F7.jpg")},
        {"plain", "plain.txt", u"plain.txt"_s, u"plain.txt"_s},
    };
    Json files = Json::object();
    QHash<QString, QByteArray> contents;
    for (const auto& c : cases) {
        // The real name can't go through the JSON encoder when it holds a lone surrogate. A marker
        // made from the id takes its place until the body is text.
        const QString marker = u"@@"_s + QString::fromLatin1(c.id) + u"@@"_s;
        files[c.id] = file(u"Docs/"_s + marker, 4, MODIFIED, u"/storage/emulated/0/Docs/"_s + marker);
        contents.insert(QString::fromLatin1(c.id), QByteArray(c.id).left(4).leftJustified(4, '.'));
    }
    // Each marker occurs in the file name and in the original path, and replace() changes both.
    // The closing "@@" keeps one id from matching the start of another.
    QByteArray body = Core::dumpJson(prepareBody(files));
    for (const auto& c : cases)
        body.replace("@@" + QByteArray(c.id) + "@@", c.escaped);
    const QHash<QString, int> statuses = sendBatch(body, contents);
    const auto originals = restoredOriginals();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(statuses.value(QString::fromLatin1(c.id)), 200);
        EXPECT_TRUE(QFile::exists(phoneFolder() + u"/Docs/"_s + c.stored));
        // The stored name has "_" for an unsuitable character, while the index keeps the phone's
        // character. A lone surrogate can't be kept and comes back as U+FFFD; a proper pair stays
        // whole in both.
        EXPECT_EQ(originals.value(u"Docs/"_s + c.stored), u"/storage/emulated/0/Docs/"_s + c.original);
    }
}

TEST_F(UploadSessionsTest, NamesOverAFolderEntryAreStoredShortAndRestoredUnderTheirOwnName)
{
    // Legal on the phone's exFAT or NTFS cards (255 UTF-16 units), too long for the PC's entry.
    const struct {
        // Lengths are judged in UTF-8 bytes: "wide" has just 204 characters, but 200 * 3 + 4 = 604
        // bytes. The ASCII names have 304 and 284.
        const char* id;
        QString name;
        bool withOriginal; // a phone that says where the file was, or one that says nothing
    } cases[] = {
        {"ascii", QString(300, u'a') + u".jpg"_s, true},
        {"wide", QString(200, QChar(0x6587)) + u".txt"_s, true},
        {"plain client", QString(280, u'b') + u".pdf"_s, false},
    };
    Json files = Json::object();
    QHash<QString, QByteArray> contents;
    for (const auto& c : cases) {
        const QString relative = u"Docs/"_s + c.name;
        files[c.id] = file(relative, 4, MODIFIED, c.withOriginal ? u"/storage/emulated/0/"_s + relative : QString());
        contents.insert(QString::fromLatin1(c.id), QByteArray(c.id).left(4));
    }
    const QHash<QString, int> statuses = sendBatch(Core::dumpJson(prepareBody(files)), contents);
    // The shortened names are not known in advance, so the restore listing is turned round and
    // each file is looked up by the name it had on the phone.
    QHash<QString, QString> storedOf; // original -> stored
    const auto originals = restoredOriginals();
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        storedOf.insert(it.value(), it.key());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(statuses.value(QString::fromLatin1(c.id)), 200);
        // Holds for "plain client" as well, which sent no original path: the listing then gives
        // its offered name below "/storage/emulated/0/".
        const QString stored = storedOf.value(u"/storage/emulated/0/Docs/"_s + c.name);
        ASSERT_FALSE(stored.isEmpty()) << "the restore listing gives the phone its own name back";
        EXPECT_LE(QFileInfo(stored).fileName().toUtf8().size(), 255);
        EXPECT_EQ(readFile(phoneFolder() + u'/' + stored), QByteArray(c.id).left(4));
    }
    EXPECT_TRUE(QDir(phoneFolder() + u"/Docs"_s).entryList({u"*.part"_s}, QDir::Files).isEmpty());
    EXPECT_EQ(json(prepare({{"ascii", files["ascii"]}}))["files"].size(), 0u) << "stored: not asked for again";
}

TEST_F(UploadSessionsTest, HostilePrepareUploadBodiesAreRefusedBeforeAnyFileIsLookedAt)
{
    const qsizetype limit = PrepareUploadBody::MAX_FILES;
    QByteArray wideInfo = R"({"alias":"Pixel","fingerprint":")" + PHONE_A.toUtf8() + '"';
    for (int i = 0; i < 10'000; ++i)
        wideInfo += ",\"k" + QByteArray::number(i) + "\":0";
    wideInfo += '}';
    // The brackets are balanced, so this is well-formed JSON and the nesting depth is the reason
    // for the refusal.
    const QByteArray deep = R"({"f":{"fileName":"a","size":1,"metadata":)" + QByteArray(10'000, '[')
                            + QByteArray(10'000, ']') + "}}";
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        qsizetype wanted; // files asked for when accepted
    };
    // The first row combines too many files with a wrong token and expects 413, not 403, so the
    // count is judged before the token. The limit itself is still accepted, one more is not, and
    // an id sent twice yields one wanted file. The accepted rows are quick sends, which the index
    // check at the end relies on.
    const Case cases[] = {
        {"60,000 files with a wrong token", rawPrepareBody(manyFiles(60'000), u"stolen"_s), 413, 0},
        {"one file over the limit", rawPrepareBody(manyFiles(limit + 1), TOKEN_A), 413, 0},
        {"as many files as the limit", rawPrepareBody(manyFiles(limit), TOKEN_A, false), 200, limit},
        {"a file id sent twice",
         rawPrepareBody(R"({"a":{"fileName":"x","size":1},"a":{"fileName":"y","size":2}})", TOKEN_A, false), 200, 1},
        {"a wrong token", rawPrepareBody(manyFiles(3), u"stolen"_s), 403, 0},
        {"the token of another phone", rawPrepareBody(manyFiles(3), TOKEN_B), 403, 0},
        {"files as a list", rawPrepareBody("[]", TOKEN_A), 500, 0},
        {"no files", R"({"info":{"fingerprint":")" + PHONE_A.toUtf8() + R"("},"vellmora":{"token":"token-a"}})", 500, 0},
        {"a descriptor of 10,000 keys", rawPrepareBody(manyFiles(1), TOKEN_A, true, wideInfo), 500, 0},
        {"metadata nested 10,000 deep", rawPrepareBody(deep, TOKEN_A), 400, 0},
        {"cut short", rawPrepareBody(manyFiles(3), TOKEN_A).chopped(10), 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each row, because the accepted rows add sessions that stay open.
        const qsizetype sessions = m_receiver->uploads().sessionCount();
        const auto r = prepareRaw(c.body);
        EXPECT_EQ(r.status, c.status) << r.body.left(300).toStdString();
        if (c.status == 413) {
            EXPECT_EQ(json(r)["vellmoraMessage"], "Richiesta troppo grande.");
        }
        if (c.status == 200) {
            EXPECT_EQ(qsizetype(json(r)["files"].size()), c.wanted);
        } else {
            EXPECT_EQ(m_receiver->uploads().sessionCount(), sessions);
        }
    }
    // Neither a refused backup nor an accepted quick send may create the phone's index.
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/.vellmora-indice.jsonl"_s));
}

TEST_F(UploadSessionsTest, TheLoopAnswersWhileAPrepareUploadChecksAndCopies)
{
    struct Case {
        const char* name;
        qsizetype files;     // offered, the WhatsApp file of a new day among them
        qint64 whatsAppSize; // copied from the day before: links are refused
    };
    // The first row needs many checks and a tiny copy, the second a single file and a long copy,
    // so the two kinds of slow work are tried separately.
    const Case cases[] = {
        {"a batch of the largest size", PrepareUploadBody::MAX_FILES, 64},
        {"a 200 MB copy", 1, 200 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = u"Databases/f%1.crypt15"_s.arg(c.whatsAppSize);
        const QString older = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2025-03-04 21.07/"_s + name;
        const QString newer = phoneFolder() + u"/Backup WhatsApp/WhatsApp/2025-03-05 21.07/"_s + name;
        writeFile(older, {});
        QFile file(older);
        // Resizing gives the file its length without the test writing 200 MB itself.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(c.whatsAppSize));
        file.close();
        StorePaths::setModified(older, MODIFIED_TIME);
        vouch(u"Backup WhatsApp/WhatsApp/2025-03-04 21.07/"_s + name, c.whatsAppSize);
        const QByteArray whatsApp = R"("w":{"fileName":"Backup WhatsApp/WhatsApp/2025-03-05 21.07/)" + name.toUtf8()
                                    + R"(","size":)" + QByteArray::number(c.whatsAppSize)
                                    + R"(,"metadata":{"modified":"2025-03-04T20:07:00.000Z"}})";
        // The WhatsApp entry makes up the number: MAX_FILES - 1 generated files plus one are
        // exactly the limit, and in the second row it is the only entry.
        const QByteArray body = rawPrepareBody(manyFiles(c.files - 1, whatsApp), TOKEN_A);
        const qsizetype sessions = m_receiver->uploads().sessionCount();

        // Installed before the request is sent, so the worker can't pass the link attempt
        // unnoticed. Each row needs a new gate because an opened one stays open.
        CopyGate gate;
        HttpsClient batch = client();
        batch.begin("POST", "/api/localsend/v2/prepare-upload", body.size());
        batch.sendMore(body);
        ASSERT_TRUE(waitUntil([&] { return gate.entered(); }, 60s));
        // Asked while the batch's worker is at the copy: answered without waiting for it.
        EXPECT_EQ(client().get("/api/localsend/v2/info").status, 200);
        EXPECT_EQ(m_receiver->uploads().sessionCount(), sessions) << "the batch is answered after the descriptor";
        gate.open();
        const auto answer = batch.answer();
        ASSERT_EQ(answer.status, 200);
        // The WhatsApp file is missing from the wanted ones because the receiver made its own copy
        // from the day before.
        EXPECT_EQ(qsizetype(json(answer)["files"].size()), c.files - 1);
        EXPECT_FALSE(json(answer)["files"].contains("w"));
        EXPECT_EQ(QFileInfo(newer).size(), c.whatsAppSize);
        EXPECT_NE(inodeOf(newer), inodeOf(older)) << "a copy, not a link";
        EXPECT_FALSE(QFileInfo::exists(newer + u".part"_s));
        QFile::remove(newer);
        QFile::remove(older);
    }
}

TEST_F(UploadSessionsTest, IdleSessionsAreDroppedAndTheNextPrepareResumes)
{
    const QByteArray content = bytes(5000, 'i');
    const QString target = phoneFolder() + u"/Docs/i.bin"_s;
    // A part together with its record, as a broken upload leaves them, so the first prepare offers
    // to resume at 1000.
    writeFile(target + u".part"_s, content.left(1000));
    Core::Transfer::PartRecords::remember(phoneFolder(), u"Docs/i.bin"_s, 5000, MODIFIED_TIME);
    const Json idle = json(prepare({{"f", file(u"Docs/i.bin"_s, 5000, MODIFIED)}}));
    ASSERT_EQ(idle["vellmora"]["offsets"]["f"], 1000);
    json(prepare({{"q", file(u"q.bin"_s, 3)}}, false));
    // Another phone with an upload in flight keeps its session, however long the upload is quiet.
    const Json busy = json(prepare({{"g", file(u"g.bin"_s, 100'000)}}, true, PHONE_B, TOKEN_B, u"Galaxy"_s));
    HttpsClient slow = client();
    slow.begin("POST", uploadTarget(text(busy, "sessionId"), u"g"_s, text(busy["files"], "g")), 100'000);
    slow.sendMore(bytes(10'000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(phoneFolder(u"Galaxy"_s) + u"/g.bin.part"_s).size() == 10'000; }));
    // The idle backup, the quick send and the other phone's busy backup.
    EXPECT_EQ(m_receiver->uploads().sessionCount(), 3);

    // A short limit from here on: every phone is quiet now.
    m_receiver->uploads().setSessionIdleLimit(200ms);
    // Of the three sessions, the one with the open upload must remain, even though its client
    // sends nothing in the meantime.
    ASSERT_TRUE(waitUntil([&] { return m_receiver->uploads().sessionCount() == 1; }, 30s));
    // Put back at once; with 200 ms still in force the sessions of the prepare further down could
    // be dropped before they are used.
    m_receiver->uploads().setSessionIdleLimit(Core::Transfer::UploadSessions::SESSION_IDLE_LIMIT);
    EXPECT_EQ(upload(text(idle, "sessionId"), u"f"_s, text(idle["files"], "f"), content.mid(1000), 1000).status, 403)
        << "the dropped session's tokens are void";
    // The remaining 90,000 of the 100,000 bytes, sent in the same request that was open during the
    // sweep.
    slow.sendMore(bytes(90'000));
    EXPECT_EQ(slow.answer().status, 200);

    const Json again = json(prepare({{"f", file(u"Docs/i.bin"_s, 5000, MODIFIED)}}));
    EXPECT_EQ(again["vellmora"]["offsets"]["f"], 1000) << "the work file is resumed";
    EXPECT_EQ(upload(text(again, "sessionId"), u"f"_s, text(again["files"], "f"), content.mid(1000), 1000).status, 200);
    EXPECT_EQ(readFile(target), content);
}

TEST_F(UploadSessionsTest, TheIdleSweepIsDueWhenTheQuietPhoneReachesTheLimit)
{
    using Core::Transfer::UploadSessions;
    auto& uploads = m_receiver->uploads();
    EXPECT_FALSE(uploads.idleSweepDueIn()) << "no session, no sweep";
    const Json quiet = json(prepare({{"f", file(u"a.bin"_s, 10)}}));
    ASSERT_TRUE(quiet.contains("sessionId"));
    // The second limit is set while the session already exists, so the due time has to follow the
    // limit in force now, not the one from the time of the prepare.
    for (const std::chrono::milliseconds limit :
         {std::chrono::milliseconds(UploadSessions::SESSION_IDLE_LIMIT), std::chrono::milliseconds(3min)}) {
        SCOPED_TRACE(limit.count());
        uploads.setSessionIdleLimit(limit);
        const auto due = uploads.idleSweepDueIn();
        ASSERT_TRUE(due);
        // The phone prepared a moment ago: its sessions go at the limit, not a sweep later.
        EXPECT_LE(*due, limit);
        // Five seconds allow for the time since the prepare: with a limit of 3 minutes the sweep
        // must be due in 175 to 180 seconds.
        EXPECT_GE(*due, limit - 5s);
    }
    uploads.setSessionIdleLimit(UploadSessions::SESSION_IDLE_LIMIT);
}

TEST_F(UploadSessionsTest, AnUploadTokenWorksOnlyFromTheAddressThatPrepared)
{
    const QHostAddress elsewhere(u"127.0.0.2"_s);
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "backup" : "quick send");
        const Json answer = json(prepare({{"f", file(u"a.txt"_s, 5)}}, backup));
        const QByteArray target = uploadTarget(text(answer, "sessionId"), u"f"_s, text(answer["files"], "f"));
        TestSupport::RawTlsClient other;
        if (!other.connectTo(quint16(m_receiver->port()), QHostAddress::LocalHost, elsewhere))
            GTEST_SKIP() << "no second loopback address here";
        other.send("POST " + target + " HTTP/1.1\r\ncontent-length: 5\r\n\r\nhello");
        const auto refused = other.readResponse();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403);
        EXPECT_EQ(refused->body, R"({"message":"Sessione non valida"})");
        // The refused request from the other address must not use up or cancel the token, so the
        // preparing client can still upload with it.
        EXPECT_EQ(client().post(target, "hello").status, 200) << "the same token from the preparing address";
    }
    EXPECT_EQ(readFile(phoneFolder() + u"/a.txt"_s), "hello");
    EXPECT_EQ(readFile(receiveRoot() + u"/Pixel/a.txt"_s), "hello");
}
