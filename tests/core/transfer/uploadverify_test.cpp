// Verified backup uploads (the work file is stored only on the client's matching digest)
// and the free-space check of prepare-upload, against the real receiver on loopback.
#include "core/transfer/indexentry.h"
#include "core/transfer/partrecords.h"
#include "core/transfer/streamdigest.h"
#include "core/transfer/uploadsessions.h"
#include "receiverfixture.h"
#include "smallfilesystem.h"
#include "tests/support/testsupport.h"

#include "referencedigest.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::DiskSpace;
using Core::Transfer::StoreSpace;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QString MODIFIED = u"2025-03-04T20:07:00.000Z"_s;
// The same instant as MODIFIED in the form PartRecords::remember takes. Offers carry the string
// and the records carry this value, so change both together or the resume tests no longer describe
// one and the same file.
const QDateTime MODIFIED_TIME = QDateTime(QDate(2025, 3, 4), QTime(20, 7), Qt::UTC);
// send() passes this header and upload() is called without it, which is the only difference
// between the verified path and the plain one in these tests.
const QHash<QByteArray, QByteArray> VERIFY = {{"X-Vellmora-Verify", "xxh3-128"}};

// The pattern repeats every 19 bytes, so a tail does not look like a head: byte 1'000 is 'm'
// (1'000 % 19 = 12), not 'a'. Bytes joined at the wrong offset therefore fail the comparison.
QByteArray content(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char('a' + i % 19);
    return b;
}

QByteArray xxh3(const QByteArray& b)
{
    return referenceDigest(b);
}

// A missing key gives an empty string instead of throwing, so a file the receiver does not ask for
// ends up with an empty token.
QString text(const Json& j, const char* key)
{
    return QString::fromStdString(j.value(key, std::string()));
}

class UploadVerifyTest : public ReceiverFixture {
protected:
    const Core::Transfer::BackupActivity* activity() const { return m_receiver->uploads().activityOf(PHONE_A); }
    struct Prepared {
        QString session;
        QString token;
        qint64 offset = 0;
    };
    // Offers a batch of one file under the id "f", the id that send() and confirm() put in their
    // targets.
    Prepared prepareOne(const QString& name, qint64 size)
    {
        const Json answer = json(prepare({{"f", file(name, size, MODIFIED, u"/storage/emulated/0/"_s + name)}}));
        Prepared p{text(answer, "sessionId"), text(answer["files"], "f"), 0};
        // The extra block is looked up with contains() first, because operator[] on a const Json
        // must not be used with an absent key. Without an offset for the file, the upload starts
        // at 0.
        if (answer.contains("vellmora") && answer["vellmora"]["offsets"].contains("f"))
            p.offset = answer["vellmora"]["offsets"]["f"].get<qint64>();
        return p;
    }
    // With an offset, the body must hold only the bytes from that offset on.
    HttpsClient::Response send(const Prepared& p, const QByteArray& body, std::optional<qint64> offset = std::nullopt)
    {
        return client().post(uploadTarget(p.session, u"f"_s, p.token, offset), body, VERIFY);
    }
    // Posts an empty body to the same target with the same token; the digest in the query is what
    // makes it a confirmation. Appending with "&" relies on uploadTarget() having already begun
    // the query string.
    HttpsClient::Response confirm(const Prepared& p, const QByteArray& digest)
    {
        return client().post(uploadTarget(p.session, u"f"_s, p.token) + "&xxh3=" + digest, {});
    }
    // Gives nullopt when there is no index, no line for the file, or no digest in its last line.
    std::optional<QByteArray> indexDigest(const QString& relative)
    {
        QFile index(phoneFolder() + u"/.vellmora-indice.jsonl"_s);
        if (!index.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<QByteArray> found;
        for (const QByteArray& line : index.readAll().split('\n')) {
            // The empty piece after the final newline does not parse and is skipped here.
            const auto j = Core::parseJson(line);
            if (j && text(*j, "f") == relative) {
                // No break on a match: a later line for the same file replaces an earlier one,
                // even when it carries no digest.
                found = Core::Transfer::IndexEntryCodec::fromJson(*j).digest;
                if (found) { // the digest is the line's last key
                    EXPECT_EQ((--j->end()).key(), "xxh3") << line.toStdString();
                }
            }
        }
        return found;
    }
    // Only names starting with .vellmora are left out, so a leftover .part file would be listed.
    // An empty result thus shows that the work file is gone too.
    QStringList storedFiles() const
    {
        QStringList out;
        QDirIterator it(backupRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!QFileInfo(path).fileName().startsWith(u".vellmora"_s))
                out.append(QDir(backupRoot()).relativeFilePath(path));
        }
        return out;
    }
};

TEST_F(UploadVerifyTest, AFileIsStoredOnlyWhenTheClientConfirmsTheSameDigest)
{
    const QByteArray body = content(70'000);
    const Prepared p = prepareOne(u"DCIM/a.jpg"_s, body.size());
    const auto arrived = send(p, body);
    ASSERT_EQ(arrived.status, 200);
    EXPECT_EQ(arrived.headers.value("x-vellmora-xxh3"), xxh3(body));
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/DCIM/a.jpg"_s)) << "stored before the confirmation";

    const auto confirmed = confirm(p, xxh3(body));
    ASSERT_EQ(confirmed.status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/a.jpg"_s), body);
    // Comparing the whole list also proves that no work file stays beside the stored one.
    EXPECT_EQ(storedFiles(), QStringList{u"Pixel/DCIM/a.jpg"_s});
    EXPECT_EQ(indexDigest(u"DCIM/a.jpg"_s), xxh3(body));
    EXPECT_EQ(activity()->filesSaved, 1);
    EXPECT_EQ(activity()->filesVerified, 1);

    // Offered again as it is, the file keeps its digest and is not asked for.
    const Json again = json(
        prepare({{"f", file(u"DCIM/a.jpg"_s, body.size(), MODIFIED, u"/storage/emulated/0/DCIM/a.jpg"_s)}}));
    EXPECT_FALSE(again["files"].contains("f"));
    EXPECT_EQ(indexDigest(u"DCIM/a.jpg"_s), xxh3(body));
}

TEST_F(UploadVerifyTest, ADamagedArrivalIsDroppedAndTheFileCanBeSentAgainFromTheStart)
{
    const QByteArray body = content(5'000);
    const Prepared p = prepareOne(u"DCIM/b.jpg"_s, body.size());
    // Flipping the lowest bit always changes the byte, for example 'a' (0x61) to 0x60, so the
    // digest of what arrived cannot describe the body that was sent.
    m_receiver->uploads().setChunkHookForTests([](QByteArray& chunk) { chunk[0] = char(chunk[0] ^ 0x01); });
    const auto damaged = send(p, body);
    ASSERT_EQ(damaged.status, 200);
    EXPECT_NE(damaged.headers.value("x-vellmora-xxh3"), xxh3(body));
    // The client confirms the digest of what it meant to send, and the mismatch gives 422.
    EXPECT_EQ(confirm(p, xxh3(body)).status, 422);
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    EXPECT_EQ(activity()->bytesReceived, 0);

    // The hook has to go before the second send, which reuses the session and token of the refused
    // one.
    m_receiver->uploads().setChunkHookForTests({});
    ASSERT_EQ(send(p, body).status, 200);
    EXPECT_EQ(confirm(p, xxh3(body)).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/b.jpg"_s), body);
    EXPECT_EQ(activity()->filesVerified, 1);
}

TEST_F(UploadVerifyTest, AResumedUploadsDigestCoversTheWholeFile)
{
    const QByteArray body = content(5'000);
    // The part and its record must exist before prepareOne(), since the answer to the offer
    // carries the offset.
    writeFile(phoneFolder() + u"/DCIM/c.jpg.part"_s, body.left(1'000));
    Core::Transfer::PartRecords::remember(phoneFolder(), u"DCIM/c.jpg"_s, body.size(), MODIFIED_TIME);
    const Prepared p = prepareOne(u"DCIM/c.jpg"_s, body.size());
    ASSERT_EQ(p.offset, 1'000);
    const auto arrived = send(p, body.mid(1'000), 1'000);
    ASSERT_EQ(arrived.status, 200);
    // Only 4'000 bytes travel in this request, yet the digest must match all 5'000, so the 1'000
    // already on disk have to be counted in.
    EXPECT_EQ(arrived.headers.value("x-vellmora-xxh3"), xxh3(body));
    EXPECT_EQ(confirm(p, xxh3(body)).status, 200);
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/c.jpg"_s), body);
}

TEST_F(UploadVerifyTest, AClientThatDoesNotAskIsServedAsBefore)
{
    const QByteArray body = content(3'000);
    const Prepared p = prepareOne(u"DCIM/d.jpg"_s, body.size());
    const auto r = upload(p.session, u"f"_s, p.token, body);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.headers.contains("x-vellmora-xxh3"));
    EXPECT_EQ(readFile(phoneFolder() + u"/DCIM/d.jpg"_s), body);
    // The PC's own digest of what it stored goes with the entry: the file counts as stored
    // at the next offer, as a verified one does.
    EXPECT_EQ(indexDigest(u"DCIM/d.jpg"_s), xxh3(body));
    EXPECT_TRUE(json(prepare(
        {{"f", file(u"DCIM/d.jpg"_s, body.size(), MODIFIED, u"/storage/emulated/0/DCIM/d.jpg"_s)}}))["files"]
                    .empty());
    // A confirmation without a verified arrival is refused.
    const Prepared q = prepareOne(u"DCIM/e.jpg"_s, 10);
    // Nothing was sent for this token, so the answer is 400 rather than the 422 of a digest that
    // differs.
    EXPECT_EQ(confirm(q, xxh3("0123456789")).status, 400);
}

TEST(StoreSpaceTest, TheReserveIsTheSmallerOfOneGibibyteAndTwoPercent)
{
    const qint64 gib = qint64(1) << 30;
    // Dividing before multiplying matters: 10'485'760 / 100 * 2 is 209'714, while multiplying
    // first would give 209'715.
    EXPECT_EQ(StoreSpace::reserveFor(10 * qint64(1) << 20), (10 * (qint64(1) << 20)) / 100 * 2);
    // Two percent would be 40 GiB here, so the cap of one applies.
    EXPECT_EQ(StoreSpace::reserveFor(2000 * gib), gib);
    // Unknown free space does not block an upload.
    EXPECT_TRUE(StoreSpace::fits(100, std::nullopt));
    // The reserve is 20 of 1'000 bytes, so 980 fits exactly and 981 does not.
    EXPECT_TRUE(StoreSpace::fits(1'000 - 20, DiskSpace{1'000, 1'000}));
    EXPECT_FALSE(StoreSpace::fits(1'000 - 19, DiskSpace{1'000, 1'000}));
}

TEST_F(UploadVerifyTest, ABatchThatDoesNotFitIsRefusedBeforeAnyByteMoves)
{
    // Only the bytes still to come count: a file half held needs half its size.
    writeFile(phoneFolder() + u"/DCIM/held.bin.part"_s, content(600));
    Core::Transfer::PartRecords::remember(phoneFolder(), u"DCIM/held.bin"_s, 1'600, MODIFIED_TIME);
    // Free space comes first, then the total. After the reserve, exactly 1'000 bytes are usable,
    // just what held.bin still needs (1'600 - 600).
    const auto space = DiskSpace{1'000 + 20, 1'000}; // 20 bytes of reserve
    m_receiver->uploads().setSpaceProbe([space](const QString&) { return std::optional(space); });
    const Json fits = json(prepare({{"f", file(u"DCIM/held.bin"_s, 1'600, MODIFIED)}}));
    EXPECT_TRUE(fits["files"].contains("f")) << fits.dump();

    // Each file would fit alone; together they need 1'001 bytes, one too many, so the batch is
    // judged by its sum.
    const auto refused = prepare(
        {{"f", file(u"DCIM/big.bin"_s, 700, MODIFIED)}, {"g", file(u"DCIM/b2.bin"_s, 301, MODIFIED)}});
    EXPECT_EQ(refused.status, 507);
    EXPECT_EQ(json(refused)["vellmoraMessage"], "Il disco dei backup sul PC è pieno. Libera spazio o scegli un altro "
                                                "disco nelle Impostazioni di Vellmora+ sul PC.");
    EXPECT_FALSE(QFileInfo::exists(phoneFolder() + u"/DCIM/big.bin.part"_s));
}

TEST_F(UploadVerifyTest, ARealSmallDiskRefusesWhatDoesNotFit)
{
    SmallFileSystem disk(256 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Set before the first prepare, so that the offers are judged against the small disk; no space
    // probe is installed in this test.
    m_backupRootOverride = disk.path();
    const auto refused = prepare({{"f", file(u"huge.bin"_s, 1'000'000, MODIFIED)}});
    EXPECT_EQ(refused.status, 507);
    // Unlike storedFiles(), this walk skips no names, so even an index file would make it fail.
    QDirIterator it(disk.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "nothing is written for a refused batch";
    // The earlier refusal leaves the disk usable: 1'000 bytes plus a reserve of about 5 KiB fit in
    // 256 KiB.
    EXPECT_EQ(prepare({{"f", file(u"small.bin"_s, 1'000, MODIFIED)}}).status, 200);
}

} // namespace
