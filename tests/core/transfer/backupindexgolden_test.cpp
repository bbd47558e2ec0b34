// The stored bytes of ".vellmora-indice.jsonl" are pinned: the same updates give the same
// file, byte for byte, however the index holds its entries. Appends carry only the changed
// entries, the last update of a path wins, a compaction rewrites one line per path in
// first-seen order, and members this version does not know survive the rewrite.
#include "core/transfer/backupindexstore.h"
#include "core/transfer/storelayout.h"

#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupIndex;
using Core::Transfer::BackupIndexStore;

namespace {

// As written by a later version: a member this one does not know, after the digest.
const QByteArray NEWER_LINES =
    R"({"f":"DCIM/a.jpg","p":"/storage/emulated/0/DCIM/a.jpg","s":10,"m":"2025-03-04T10:00:00.000Z",)"
    R"("xxh3":"0123456789abcdef0123456789abcdef","nuovo":{"a":[1,"è",true],"b":null,"c":-2.5}})"
    "\n"
    R"({"f":"Docs/n.txt","p":"/storage/emulated/0/Docs/n.txt","s":5})"
    "\n";
// Stale lines of one path: with them the third merge goes past the compaction limit
// (2 × 7 entries + 1,000 lines), and not the first two.
constexpr int STALE_LINES = 1006;

const QByteArray APPENDED =
    R"({"f":"DCIM/b.jpg","p":"/storage/emulated/0/DCIM/b.jpg","s":2048,"m":"2025-03-05T17:04:09.123Z"})"
    "\n"
    R"({"f":"DCIM/c.jpg","s":7,"m":"2025-03-05T17:04:10.000Z","xxh3":"fedcba9876543210fedcba9876543210"})"
    "\n"
    R"({"f":"DCIM/d.jpg","p":"/storage/emulated/0/DCIM/d.jpg","s":2048,"m":"2025-03-05T17:04:09.123Z","r":"dup","k":"DCIM/b.jpg"})"
    "\n"
    R"({"f":"Docs/n.txt","p":"/storage/emulated/0/Docs/n.txt","s":6})"
    "\n"
    R"({"f":"DCIM/b.jpg","p":"/storage/emulated/0/DCIM/b.jpg","s":4097,"m":"2025-03-06T08:00:00.000Z","xxh3":"00112233445566778899aabbccddeeff"})"
    "\n"
    R"({"f":"Docs/e\"\\\tè\u0001.txt","p":"/storage/emulated/0/Docs/e\"\\\tè\u0001.txt","s":0})"
    "\n";

const QByteArray COMPACTED =
    R"({"f":"DCIM/a.jpg","p":"/storage/emulated/0/DCIM/a.jpg","s":10,"m":"2025-03-04T10:00:00.000Z",)"
    R"("xxh3":"0123456789abcdef0123456789abcdef","nuovo":{"a":[1,"è",true],"b":null,"c":-2.5}})"
    "\n"
    R"({"f":"Docs/n.txt","p":"/storage/emulated/0/Docs/n.txt","s":6})"
    "\n"
    R"({"f":"Music/x.mp3","s":1006})"
    "\n"
    R"({"f":"DCIM/b.jpg","p":"/storage/emulated/0/DCIM/b.jpg","s":4097,"m":"2025-03-06T08:00:00.000Z","xxh3":"00112233445566778899aabbccddeeff"})"
    "\n"
    R"({"f":"DCIM/c.jpg","s":7,"m":"2025-03-05T17:04:10.000Z","xxh3":"fedcba9876543210fedcba9876543210"})"
    "\n"
    R"({"f":"DCIM/d.jpg","p":"/storage/emulated/0/DCIM/d.jpg","s":2048,"m":"2025-03-05T17:04:09.123Z","r":"dup","k":"DCIM/b.jpg"})"
    "\n"
    R"({"f":"Docs/e\"\\\tè\u0001.txt","p":"/storage/emulated/0/Docs/e\"\\\tè\u0001.txt","s":0})"
    "\n";

class BackupIndexGoldenTest : public ::testing::Test {
protected:
    QString phone() const { return m_root.filePath(u"Pixel"_s); }
    QByteArray fileBytes() const { return TestSupport::readFile(Core::Transfer::StoreLayout(phone()).indexFile()); }
    // Each update as the JSON text of its entry (without "f").
    void merge(std::initializer_list<std::pair<QString, QByteArray>> updates)
    {
        BackupIndex::Updates list;
        for (const auto& [path, text] : updates)
            list.emplace_back(path, Core::Transfer::IndexEntryCodec::fromJson(*Core::parseJson(text)));
        QCoro::waitFor(m_store->merge(phone(), std::move(list)));
    }
    void restart() { m_store = std::make_shared<BackupIndexStore>(); }

    QTemporaryDir m_root;
    std::shared_ptr<BackupIndexStore> m_store = std::make_shared<BackupIndexStore>();
};

} // namespace

TEST_F(BackupIndexGoldenTest, TheSameUpdatesWriteTheSameBytes)
{
    QByteArray start = NEWER_LINES;
    for (int i = 0; i < STALE_LINES; ++i)
        start += R"({"f":"Music/x.mp3","s":)" + QByteArray::number(i) + "}\n";
    QDir().mkpath(phone());
    TestSupport::writeFile(Core::Transfer::StoreLayout(phone()).indexFile(), start);

    merge({
        // Unchanged: written again by nobody.
        {u"DCIM/a.jpg"_s, R"({"p":"/storage/emulated/0/DCIM/a.jpg","s":10,"m":"2025-03-04T10:00:00.000Z",)"
                          R"("xxh3":"0123456789abcdef0123456789abcdef","nuovo":{"a":[1,"è",true],"b":null,"c":-2.5}})"},
        {u"DCIM/b.jpg"_s, R"({"p":"/storage/emulated/0/DCIM/b.jpg","s":2048,"m":"2025-03-05T17:04:09.123Z"})"},
        {u"DCIM/c.jpg"_s, R"({"s":7,"m":"2025-03-05T17:04:10.000Z","xxh3":"fedcba9876543210fedcba9876543210"})"},
        {u"DCIM/d.jpg"_s,
         R"({"p":"/storage/emulated/0/DCIM/d.jpg","s":2048,"m":"2025-03-05T17:04:09.123Z","r":"dup","k":"DCIM/b.jpg"})"},
        {u"Docs/n.txt"_s, R"({"p":"/storage/emulated/0/Docs/n.txt","s":6})"},
    });
    merge({
        {u"DCIM/b.jpg"_s, R"({"p":"/storage/emulated/0/DCIM/b.jpg","s":4096,"m":"2025-03-06T08:00:00.000Z"})"},
        {u"Docs/e\"\\\tè\u0001.txt"_s, R"({"p":"/storage/emulated/0/Docs/e\"\\\tè\u0001.txt","s":0})"},
        // The last update of a path in one merge is the one written.
        {u"DCIM/b.jpg"_s,
         R"({"p":"/storage/emulated/0/DCIM/b.jpg","s":4097,"m":"2025-03-06T08:00:00.000Z","xxh3":"00112233445566778899aabbccddeeff"})"},
    });
    const QByteArray appended = fileBytes();
    ASSERT_TRUE(appended.startsWith(start));
    EXPECT_EQ(appended.mid(start.size()), APPENDED);

    merge({{u"Music/x.mp3"_s, R"({"s":1006})"}});
    EXPECT_EQ(fileBytes(), COMPACTED);

    // Read back after a restart, the same updates change nothing, and one more compaction
    // of what was read writes the same bytes again.
    restart();
    merge({{u"Docs/n.txt"_s, R"({"p":"/storage/emulated/0/Docs/n.txt","s":6})"}});
    EXPECT_EQ(fileBytes(), COMPACTED);
    restart();
    QByteArray stale = COMPACTED;
    for (int i = 0; i < 1020; ++i)
        stale += R"({"f":"Music/x.mp3","s":)" + QByteArray::number(i) + "}\n";
    TestSupport::writeFile(Core::Transfer::StoreLayout(phone()).indexFile(), stale);
    merge({{u"Music/x.mp3"_s, R"({"s":1006})"}});
    EXPECT_EQ(fileBytes(), COMPACTED);
}
