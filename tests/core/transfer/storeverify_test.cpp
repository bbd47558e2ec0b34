/*
 * Checks how a store of phone backups is verified against its index, on a fixture store built anew
 * for each test or table row. A test damages files or appends index lines, runs verifyStore and
 * compares the report's counts and findings. The later tests also pass a report through
 * saveLastStoreCheck and read it back with lastStoreCheck, which shows what survives in the kept
 * record.
 */
#include "core/transfer/storeverify.h"

#include "core/errors.h"
#include "storefixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;
using Kind = Core::Transfer::StoreVerifyReport::Kind;

namespace {

// Flattens each finding to "kind phone/path" in report order, so the list comparisons below check
// the order as well as the content.
QStringList findings(const StoreVerifyReport& report)
{
    QStringList out;
    for (const auto& f : report.findings)
        out.append(StoreVerifyReport::kindName(f.kind) + u' ' + f.phone + u'/' + f.path);
    return out;
}

// The undamaged fixture store already yields this one finding, so each expected list ends with it.
// It counts as unverified, not as damage.
const QString UNVERIFIED = u"unverified Pixel/Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15"_s;

TEST(StoreVerify, FindsEachKindOfDamageAndPassesAnIntactStore)
{
    const struct {
        const char* name;
        std::function<void(const StoreFixture&)> damage;
        QStringList expected;
    } cases[] = {
        {"intact", [](const StoreFixture&) {}, {UNVERIFIED}},
        {"changed byte",
         [](const StoreFixture& s) {
             // The copy is changed at index 20,000 and keeps its length, so comparing sizes would
             // not reveal this damage.
             QByteArray a = StoreFixture::A;
             a[20'000] = 'b';
             s.put(u"DCIM/a.jpg"_s, a);
         },
         {u"changed Pixel/DCIM/a.jpg"_s, UNVERIFIED}},
        {"truncated",
         [](const StoreFixture& s) { s.put(u"Documents/b.txt"_s, "second"); },
         {u"changed Pixel/Documents/b.txt"_s, UNVERIFIED}},
        {"missing",
         [](const StoreFixture& s) { QFile::remove(s.phone() + u"/DCIM/a.jpg"_s); },
         {u"missing Pixel/DCIM/a.jpg"_s, UNVERIFIED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreFixture store;
        c.damage(store);
        const StoreVerifyReport report = Core::Transfer::verifyStore(store.root(), {});
        EXPECT_EQ(findings(report), c.expected);
        // The intact row expects one entry, the unverified one, so 1 > 1 is false; the damaged
        // rows expect two, so 2 > 1 is true.
        EXPECT_EQ(report.damaged(), c.expected.size() > 1);
        EXPECT_EQ(report.unverified, 1);
    }
}

TEST(StoreVerify, OnePhoneOnlyAndTheLastCheckIsKept)
{
    const StoreFixture store;
    // With the phone option set, this second phone's file must show up neither in the counts nor
    // in the findings.
    TestSupport::writeFile(store.root() + u"/Galaxy/x.txt"_s, "x");
    Core::Transfer::StoreVerifyOptions options;
    options.phone = u"Pixel"_s;
    const StoreVerifyReport report = Core::Transfer::verifyStore(store.root(), options);
    EXPECT_EQ(report.checked, 2);
    EXPECT_EQ(report.intact, 2);
    EXPECT_EQ(findings(report), QStringList{UNVERIFIED});

    // A phone name that climbs out of the store must be refused with an exception, not resolved to
    // a folder.
    options.phone = u"../Pixel"_s;
    EXPECT_THROW(Core::Transfer::verifyStore(store.root(), options), Core::VellmoraError);

    // verifyStore has already completed once here, yet no check is kept: saving is the caller's
    // step.
    EXPECT_FALSE(Core::Transfer::lastStoreCheck(store.root()));
    Core::Transfer::saveLastStoreCheck(store.root(), report);
    const auto last = Core::Transfer::lastStoreCheck(store.root());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->intact, 2);
    EXPECT_EQ(last->unverified, 1);
    EXPECT_EQ(last->when.toSecsSinceEpoch(), report.when.toSecsSinceEpoch());
}

} // namespace

// The retention and the user delete dated versions whole and leave their index lines:
// those files are gone, not damaged. A file missing inside a version that is still there
// is damage.
TEST(StoreVerify, AVersionDeletedWholeIsNotDamage)
{
    const StoreFixture store;
    // Eight bytes, to agree with the "s":8 written in the index lines below.
    const QByteArray db = "database";
    const QString kept = u"Backup WhatsApp/WhatsApp/2025-03-05 21.07/Databases/msgstore.db.crypt15"_s;
    const QString gone = u"Backup WhatsApp/WhatsApp/2025-03-01 21.07/Databases/msgstore.db.crypt15"_s;
    const QString lost = u"Backup WhatsApp/WhatsApp/2025-03-05 21.07/Backups/wa.db.crypt15"_s;
    const QString export_ = u"Messaggi chiamate rubrica/2025-03-01 21.07/sms.json"_s;
    // This file puts the 2025-03-05 version on disk, so `lost` is missing from a version that
    // exists. Nothing is written under the two 2025-03-01 folders, so `gone` and `export_` belong
    // to versions deleted whole.
    store.put(kept, db);
    QByteArray index = TestSupport::readFile(store.phone() + u"/.vellmora-indice.jsonl"_s);
    for (const QString& path : {kept, gone, lost, export_})
        index += R"({"f":")" + path.toUtf8() + R"(","s":8,"xxh3":")" + StoreFixture::digest(db) + "\"}\n";
    TestSupport::writeFile(store.phone() + u"/.vellmora-indice.jsonl"_s, index);

    const auto report = Core::Transfer::verifyStore(store.root(), {});
    EXPECT_EQ(report.missing, 1);
    ASSERT_EQ(report.damage().size(), 1);
    EXPECT_EQ(report.damage()[0].path, lost);
}

// The kept record lists the damaged files and when the whole store was last read.
TEST(StoreVerify, TheKeptRecordListsTheDamageAndTheLastWholeCheck)
{
    const StoreFixture store;
    store.put(u"DCIM/a.jpg"_s, "changed");
    auto full = Core::Transfer::verifyStore(store.root(), {});
    Core::Transfer::saveLastStoreCheck(store.root(), full);
    auto kept = Core::Transfer::lastStoreCheck(store.root());
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->findings.size(), 1) << "damage only, not the files never verified";
    EXPECT_EQ(kept->findings[0].path, u"DCIM/a.jpg"_s);
    EXPECT_EQ(kept->findings[0].kind, Core::Transfer::StoreVerifyReport::Kind::Changed);
    ASSERT_TRUE(kept->lastFull);

    Core::Transfer::StoreVerifyOptions sample;
    sample.samplePercent = 10;
    auto partial = Core::Transfer::verifyStore(store.root(), sample);
    // Moved a week on so that the sample's time and the whole check's time differ; otherwise the
    // last comparison could pass with either.
    partial.when = full.when.addDays(7);
    Core::Transfer::saveLastStoreCheck(store.root(), partial);
    kept = Core::Transfer::lastStoreCheck(store.root());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->samplePercent, 10);
    ASSERT_TRUE(kept->lastFull);
    EXPECT_EQ(kept->lastFull->toSecsSinceEpoch(), full.when.toSecsSinceEpoch())
        << "a sample keeps the whole check's time";
}
