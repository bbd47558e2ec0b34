/*
 * Loads PhoneSettings from settings.json files written into a fresh temporary folder, then checks
 * the object and what save() leaves on disk. The old-form and damaged files are built around one
 * shared PC record, so they differ only in the keys around it. The schedule test needs no file: it
 * fills the settings in memory.
 */
#include "phone/phonesettings.h"
#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phone::PhoneSettings;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QByteArray PC =
    R"({"fingerprint":"ABC","alias":"PC","token":"t","ips":["192.168.1.2"],"pairedAt":"2025-01-01T10:00:00.000"})";

TEST(PhoneSettings, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    const PhoneSettings s = PhoneSettings::load(dir.path());
    EXPECT_FALSE(s.isPaired());
    EXPECT_EQ(s.schedule, Core::Schedule::ScheduleConfig());
}

// The old form holds one `pairedPc` object and one backup result for the whole phone; loading
// turns them into a one-item list and a date filed under that PC's fingerprint, ABC.
TEST(PhoneSettings, MigratesTheSinglePcFormAndSavesTheNewOne)
{
    QTemporaryDir dir;
    writeFile(dir.path() + u"/settings.json"_s,
              R"({"pairedPc":)" + PC
                  + R"(,"lastSuccessfulBackup":{"when":"2025-02-01T09:00:00.000","ok":true,)"
                    R"("filesCopied":1,"bytesCopied":2,"filesSkipped":3,"errors":0}})");
    PhoneSettings s = PhoneSettings::load(dir.path());
    ASSERT_EQ(s.pairedPcs.size(), 1);
    EXPECT_EQ(s.lastSuccessByPc.value(u"ABC"_s).toString(), u"2025-02-01T09:00:00.000"_s);
    s.save();
    const QByteArray saved = readFile(dir.path() + u"/settings.json"_s);
    EXPECT_TRUE(saved.contains("\"pairedPcs\""));
    // The closing quote matters: without it the text would also match the new key `pairedPcs`.
    EXPECT_FALSE(saved.contains("\"pairedPc\""));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/settings.json.tmp"_s));
    EXPECT_EQ(PhoneSettings::load(dir.path()).toJson(), s.toJson());
}

TEST(PhoneSettings, AWrongTypeKeepsTheKeysReadBeforeIt)
{
    QTemporaryDir dir;
    // A string under `resumePendingPcs` stops the reading, so the `skippedSlot` after it stays
    // unset while the folder and the PC before it survive.
    writeFile(dir.path() + u"/settings.json"_s,
              R"({"customFolders":["Custom"],"pairedPcs":[)" + PC
                  + R"(],"resumePendingPcs":"ABC","skippedSlot":"2025-01-01T12:00:00"})");
    const qint64 mark = TestSupport::logLength();
    const PhoneSettings s = PhoneSettings::load(dir.path());
    EXPECT_EQ(s.customFolders, QStringList{u"Custom"_s});
    EXPECT_EQ(s.pairedPcs.size(), 1);
    EXPECT_FALSE(s.skippedSlot);
    EXPECT_TRUE(TestSupport::logContains(u"Impostazioni illeggibili, uso quelle predefinite"_s, mark));
}

TEST(PhoneSettings, APartlyReadFileIsKeptAndTheSavedOneIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/settings.json"_s;
    const QByteArray damaged = R"({"pairedPcs":[)" + PC + R"(],"resumePendingPcs":"ABC"})";
    writeFile(path, damaged);
    PhoneSettings s = PhoneSettings::load(dir.path());
    s.save();
    // Loading the saved file again must add no second copy: one .bak with the damaged bytes
    // remains.
    PhoneSettings::load(dir.path());
    const QStringList copies = QDir(dir.path()).entryList({u"settings.json.*.bak"_s}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(TestSupport::readFile(dir.filePath(copies.constFirst())), damaged);
    EXPECT_FALSE(TestSupport::othersCanAccess(path));
}

TEST(PhoneSettings, CombinesTheSchedulesOfThePairedPcs)
{
    PhoneSettings s;
    s.pairedPcs = {{u"A"_s, u"A"_s, u"t"_s, {}, Core::IsoDateTime::now()},
                   {u"B"_s, u"B"_s, u"t"_s, {}, Core::IsoDateTime::now()}};
    // A is switched off and B is on with 5 days: A's setting must not turn off the whole, and the
    // result carries B's 5.
    Core::Schedule::ScheduleConfig off;
    off.enabled = false;
    Core::Schedule::ScheduleConfig five;
    five.alertAfterDays = 5;
    s.scheduleByPc = {{u"A"_s, off}, {u"B"_s, five}};
    const auto combined = s.combinedSchedule();
    EXPECT_TRUE(combined.enabled);
    EXPECT_TRUE(combined.onlyWifi);
    EXPECT_EQ(combined.alertAfterDays, 5);
}

} // namespace
