/*
 * Runs the PC settings record against real files in a temporary folder. Most tests take the same
 * path: JSON text is written to settings.json, loaded into a PcSettings, changed in memory and
 * saved, then compared with the file's bytes, a second load or the text that the log gained
 * meanwhile. Loading falls back to defaults on missing or damaged content, while a save goes
 * through a sibling ending in .tmp. Loads and saves are coroutines, so the tests block on them
 * with QCoro::waitFor, or with await where an exception has to reach the test.
 */
#include "pc/settings/pcsettings.h"

#include "core/errors.h"
#include "core/log.h"
#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Pc::Settings::PcSettings;

namespace {

// Compared byte for byte with what the log file holds, so the logged wording and this one have to
// change together.
const QByteArray UNREADABLE = "Impostazioni del PC illeggibili, uso quelle predefinite";

// QCoro::waitFor never returns when the task throws; this rethrows instead.
struct Failure {
    // Stays null when the task ended normally; await relies on that to decide whether to rethrow.
    std::exception_ptr error; // QCoro tasks cannot carry an exception_ptr itself
};

// Takes the task by value so that the coroutine frame owns it until the end; a reference could
// dangle once the caller's temporary is gone. A result of type T is dropped, and an exception
// becomes part of the returned value, so this coroutine itself ends normally.
template <typename T>
QCoro::Task<Failure> failureOf(QCoro::Task<T> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends, so that await can throw it
        // outside the coroutine.
        failure.error = std::current_exception();
    }
    co_return failure;
}

// Blocks until the task ends and rethrows its exception on the caller's stack, where EXPECT_THROW
// can see it. The task's result is lost, so a test that needs the value calls QCoro::waitFor
// itself.
template <typename T>
void await(QCoro::Task<T> task)
{
    if (const Failure failure = QCoro::waitFor(failureOf(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

// GoogleTest builds a new object of this class for each test, so each one starts with an empty
// folder and its own mark in the log. The log file is shared by the whole process, which is why
// the tests look only at the text after that mark.
class PcSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Core::Log::filePath().isEmpty())
            Core::Log::init();
    }

    // Nothing exists at this path until loadText or a save writes it, which the test of the
    // missing file relies on.
    QString file() const { return m_dir.filePath(u"settings.json"_s); }
    // Replaces the settings file on each call, so one test can load several texts in turn.
    PcSettings loadText(const QByteArray& text)
    {
        TestSupport::writeFile(file(), text);
        return QCoro::waitFor(PcSettings::loadFrom(file()));
    }
    // Reads from the disk and not from the object, so a check sees what a save wrote and not what
    // memory holds.
    Json saved() const { return Json::parse(TestSupport::readFile(file()).toStdString()); }

    // What the log gained since the fixture started.
    QByteArray newLogText()
    {
        // Lines still waiting in a buffer would otherwise be missing from the file read below.
        Core::Log::flush();
        return TestSupport::readFile(Core::Log::filePath()).mid(m_logStart);
    }

    // Deletes the folder with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    // Member initializers run before SetUp, so the log must be given its file here, before its
    // size can be taken. With 500 bytes already logged, newLogText returns what follows byte 500.
    qsizetype m_logStart = [] {
        if (Core::Log::filePath().isEmpty())
            Core::Log::init();
        Core::Log::flush();
        return TestSupport::readFile(Core::Log::filePath()).size();
    }();
};

} // namespace

// A missing file is an ordinary start: the defaults apply and the log gets no warning, unlike with
// a file that exists but cannot be read.
TEST_F(PcSettingsTest, NoFileGivesTheDefaults)
{
    const PcSettings s = QCoro::waitFor(PcSettings::loadFrom(file()));
    EXPECT_TRUE(s.autostart);
    EXPECT_TRUE(s.pairedPhones.isEmpty());
    EXPECT_FALSE(s.backupFolder);
    EXPECT_EQ(s.schedule, Core::Schedule::ScheduleConfig{});
    EXPECT_EQ(s.filePath(), file());
    EXPECT_EQ(PcSettings::defaultBackupFolder(), QDir(QDir::homePath()).filePath(u"Vellmora+"_s));
    // Only the ending is compared, so the result does not depend on where the parent folder lies
    // on this machine.
    EXPECT_TRUE(QCoro::waitFor(PcSettings::defaultReceiveFolder()).endsWith(u"/Vellmora+"_s));
    EXPECT_FALSE(newLogText().contains(UNREADABLE));
}

// Compares the saved bytes with one literal, which fixes the order of the keys and the form of
// each value, not just their content. Adding or moving a key in the written record means changing
// that literal too.
TEST_F(PcSettingsTest, SavesEveryKeyInOrderAndReadsItBack)
{
    PcSettings s = loadText(R"({"pairedPhones":[{"fingerprint":"FP1","alias":"Pixel","token":"tok","ips":["10.0.0.2"],)"
                            R"("pairedAt":"2025-03-05T18:04:09.000"}],"phoneFolders":{"FP1":{"have":["DCIM"]}}})");
    s.backupFolder = u"/dati/backup"_s;
    s.autostart = false;
    // The members come back in the order given here, which is not alphabetical, so the JSON type
    // has to keep insertion order.
    s.lastBackup = Json{{"from", "Pixel"}, {"when", "2025-03-05T18:04:09"}, {"ok", true}, {"files", 3}, {"bytes", 10},
                        {"skipped", 1}};
    // Only waKeepDays differs from the defaults: the expected text has 30 under FP1 and 0 in the
    // general schedule.
    s.scheduleByPhone.insert(u"FP1"_s, Core::Schedule::ScheduleConfig{}.copyWith({.waKeepDays = 30}));
    // Written with milliseconds even when they are zero, as 18:04:09.000, while the time inside
    // lastBackup is plain text and stays as it was given.
    s.lastDoneByPhone.insert(u"FP1"_s, Core::IsoDateTime(QDateTime(QDate(2025, 3, 5), QTime(18, 4, 9))));
    QCoro::waitFor(s.save());

    // Unset values such as receiveFolder are written as null, whereas storeCheck and waKeysByPhone
    // are absent while they hold their defaults. The phone's folders were loaded with "have" alone
    // and are saved with empty "custom" and "off" lists added.
    const QByteArray expected =
        R"({"backupFolder":"/dati/backup","receiveFolder":null,"pairedPhones":[{"fingerprint":"FP1","alias":"Pixel",)"
        R"("token":"tok","ips":["10.0.0.2"],"pairedAt":"2025-03-05T18:04:09.000"}],"autostart":false,)"
        R"("lastBackup":{"from":"Pixel","when":"2025-03-05T18:04:09","ok":true,"files":3,"bytes":10,"skipped":1},)"
        R"("waKeyProtected":null,"schedule":{"enabled":true,"frequency":"daily","hour":12,"minute":0,"weekdays":[1],)"
        R"("monthDay":1,"onlyWifi":true,"onlyCharging":false,"alertAfterDays":3,"includeData":true,)"
        R"("includeWhatsApp":true,"includeMessages":true,"waKeepDays":0},"scheduleByPhone":{"FP1":{"enabled":true,)"
        R"("frequency":"daily","hour":12,"minute":0,"weekdays":[1],"monthDay":1,"onlyWifi":true,"onlyCharging":false,)"
        R"("alertAfterDays":3,"includeData":true,"includeWhatsApp":true,"includeMessages":true,"waKeepDays":30}},)"
        R"("phoneFolders":{"FP1":{"have":["DCIM"],"custom":[],"off":[]}},"lastDoneByPhone":{"FP1":"2025-03-05T18:04:09.000"}})";
    EXPECT_EQ(TestSupport::readFile(file()), expected);
    EXPECT_FALSE(QFile::exists(file() + u".tmp"_s));

    const PcSettings again = QCoro::waitFor(PcSettings::loadFrom(file()));
    // Comparing the JSON forms covers the written keys in one step, including those added to the
    // record later.
    EXPECT_EQ(again.toJson(), s.toJson());
}

// Each phone's WhatsApp key is kept under its name beside the older key of every phone; a
// file without any has no such key, and a value of the wrong kind is left out.
TEST_F(PcSettingsTest, WhatsAppKeysPerPhoneRoundTrip)
{
    // The number under "Rotto" drops that entry alone; the two keys beside it survive.
    PcSettings s = loadText(R"({"waKeyProtected":"vecchia","waKeysByPhone":{"Moto":"m","Pixel 7":"p","Rotto":3}})");
    EXPECT_EQ(s.waKeyProtected, u"vecchia"_s);
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(s.waKeysByPhone, (QMap<QString, QString>{{u"Moto"_s, u"m"_s}, {u"Pixel 7"_s, u"p"_s}}));
    QCoro::waitFor(s.save());
    // The last brace closes the whole record, so this also fixes waKeysByPhone as the final key.
    EXPECT_TRUE(TestSupport::readFile(file()).endsWith(R"("waKeysByPhone":{"Moto":"m","Pixel 7":"p"}})"));
    EXPECT_EQ(QCoro::waitFor(PcSettings::loadFrom(file())).waKeysByPhone, s.waKeysByPhone);

    s.waKeysByPhone.clear();
    EXPECT_FALSE(s.toJson().contains("waKeysByPhone"));
}

// The second phone has no token, which makes the list unreadable and stops the reading there. Both
// folders were read before that point and stay, while autostart keeps its default of true although
// the file says false.
TEST_F(PcSettingsTest, AnUnreadableKeyKeepsWhatWasReadBeforeIt)
{
    const PcSettings s = loadText(
        R"({"backupFolder":"E:\\Backup","receiveFolder":"D:\\Ricevuti",)"
        R"("pairedPhones":[{"fingerprint":"A","alias":"Uno","token":"t"},{"fingerprint":"B","alias":"Due"}],)"
        R"("autostart":false,"waKeyProtected":"segreto"})");
    EXPECT_EQ(s.backupFolder, u"E:\\Backup"_s);
    EXPECT_EQ(s.receiveFolder, u"D:\\Ricevuti"_s);
    EXPECT_TRUE(s.pairedPhones.isEmpty()); // no phone of a damaged list is trusted
    EXPECT_TRUE(s.autostart);              // read after the fault: default
    EXPECT_FALSE(s.waKeyProtected);
    EXPECT_TRUE(newLogText().contains(UNREADABLE));
}

// A save after a partial load would overwrite what could not be read, so the load itself puts a
// copy beside the file. A file that reads without faults gets none.
TEST_F(PcSettingsTest, APartlyReadFileIsKeptBesideItBeforeASaveReplacesIt)
{
    const QByteArray damaged = R"({"pairedPhones":[{"fingerprint":"A","alias":"Uno","token":"t"},{"fingerprint":"B"}]})";
    const QByteArray clean = R"({"autostart":false})";
    // Builds a new QDir on each call, so the listing shows the folder as it is at that moment.
    const auto copies = [this] { return QDir(m_dir.path()).entryList({u"settings.json.*.bak"_s}, QDir::Files); };

    loadText(clean);
    EXPECT_TRUE(copies().isEmpty());

    PcSettings s = loadText(damaged);
    ASSERT_EQ(copies().size(), 1);
    EXPECT_TRUE(newLogText().contains("Copia del file originale conservata"));
    // From here on the copy is the one place that still holds the damaged bytes, as the save has
    // replaced the file.
    await(s.save());
    loadText(damaged); // damaged the same way again: no second copy of it
    // ASSERT rather than EXPECT, because constFirst below must not run on an empty list.
    ASSERT_EQ(copies().size(), 1);
    EXPECT_EQ(TestSupport::readFile(m_dir.filePath(copies().constFirst())), damaged);
}

TEST_F(PcSettingsTest, TheFileIsReadableByTheOwnerOnly)
{
    PcSettings s = loadText("{}");
    // Access for others is granted first, so the check fails if a save carried over the
    // permissions of the file it replaces.
    ASSERT_TRUE(QFile::setPermissions(file(), QFile::permissions(file()) | QFileDevice::ReadOther));
    s.waKeyProtected = u"segreto"_s;
    await(s.save());
    EXPECT_FALSE(TestSupport::othersCanAccess(file()));
}

TEST_F(PcSettingsTest, WrongTypesAndBrokenFilesGiveDefaults)
{
    struct Case {
        const char* name;
        QByteArray text;
        // The value expected after loading. The default is true, so false shows that the key was
        // read before the fault.
        bool autostart;
    };
    // The position of the fault decides: a bad backupFolder stops the reading before autostart,
    // which stays true, while a bad schedule comes after it, so the false from the file is kept.
    const Case cases[] = {
        {"not JSON", "{\"autostart\":false", true},
        {"array at the top", "[1,2]", true},
        {"folder of the wrong type", R"({"backupFolder":3,"autostart":false})", true},
        {"schedule of the wrong type", R"({"autostart":false,"schedule":{"hour":"dodici"}})", false},
        {"empty file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the mark past the text logged so far; otherwise the warning of an earlier case
        // would satisfy the check of this one.
        m_logStart += newLogText().size();
        const PcSettings s = loadText(c.text);
        EXPECT_EQ(s.autostart, c.autostart);
        EXPECT_EQ(s.schedule, Core::Schedule::ScheduleConfig{});
        EXPECT_TRUE(newLogText().contains(UNREADABLE));
    }
}

// A top-level whatsappKeepDays is taken over into schedule.waKeepDays unless the file has a
// scheduleByPhone object, which marks it as newer. The old value wins over one in the schedule:
// 7.9 with a waKeepDays of 3 gives 7. A null map counts as absent, and the text "7" is ignored,
// leaving 0.
TEST_F(PcSettingsTest, OldKeepDaysMoveIntoTheDefaultSchedule)
{
    struct Case {
        const char* name;
        QByteArray text;
        int keep;
    };
    const Case cases[] = {
        {"old file", R"({"whatsappKeepDays":7})", 7},
        {"fraction truncated", R"({"whatsappKeepDays":7.9,"schedule":{"waKeepDays":3}})", 7},
        {"null per-phone map", R"({"whatsappKeepDays":7,"scheduleByPhone":null})", 7},
        {"newer file", R"({"whatsappKeepDays":7,"scheduleByPhone":{}})", 0},
        {"not a number", R"({"whatsappKeepDays":"7"})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcSettings s = loadText(c.text);
        EXPECT_EQ(s.schedule.waKeepDays, c.keep);
        QCoro::waitFor(s.save());
        // With the old key gone, the next load takes the number from the schedule alone.
        EXPECT_FALSE(saved().contains("whatsappKeepDays"));
        EXPECT_EQ(saved()["schedule"]["waKeepDays"], c.keep);
    }
}

TEST_F(PcSettingsTest, AnInterruptedSaveNeverLosesTheOldFile)
{
    PcSettings s = loadText(R"({"pairedPhones":[{"fingerprint":"A","alias":"Uno","token":"t"}]})");
    ASSERT_EQ(s.pairedPhones.size(), 1);
    QCoro::waitFor(s.save());
    // Taken after a save and not from the text above, since a save writes further keys and the
    // comparisons below are by byte.
    const QByteArray good = TestSupport::readFile(file());

    // A power cut during an earlier save left a half-written sibling: the file itself is whole.
    TestSupport::writeFile(file() + u".tmp"_s, good.left(good.size() / 2));
    PcSettings reread = QCoro::waitFor(PcSettings::loadFrom(file()));
    EXPECT_EQ(reread.pairedPhones.size(), 1);
    QCoro::waitFor(reread.save());
    EXPECT_EQ(TestSupport::readFile(file()), good);

    // A save that cannot write its sibling fails and leaves the file as it was.
    QFile::remove(file() + u".tmp"_s);
    // A folder in the sibling's place cannot be opened as a file, even by root, whom missing
    // permissions would not stop.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"settings.json.tmp"_s));
    // Changes the record, so that a write that did go through would show as different bytes.
    reread.pairedPhones.clear();
    EXPECT_THROW(await(reread.save()), Core::FileSystemError);
    EXPECT_EQ(TestSupport::readFile(file()), good);
}

// Ten saves are called before the first is waited for. Each must write the record as it stood at
// its own call, and the last call must win.
TEST_F(PcSettingsTest, OverlappingSavesLandInCallOrder)
{
    PcSettings s = QCoro::waitFor(PcSettings::loadFrom(file()));
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 10; ++i) {
        s.backupFolder = u"/cartella/%1"_s.arg(i);
        saves.push_back(s.save()); // each takes the record as it is now
    }
    // Set after the last call, so it would reach the file only if a save read the live object
    // instead of its own copy.
    s.backupFolder = u"/non salvata"_s;
    for (auto& save : saves)
        QCoro::waitFor(std::move(save));
    EXPECT_EQ(saved()["backupFolder"], "/cartella/9");
    EXPECT_FALSE(QFile::exists(file() + u".tmp"_s));
}

// A record that did not come from loadFrom has no file to write to, so save throws.
TEST_F(PcSettingsTest, SaveBeforeLoadIsRefused)
{
    const PcSettings s;
    EXPECT_THROW(await(s.save()), Core::VellmoraError);
}

// Schedules are looked up by fingerprint, keep days by the phone's name in its file-name form. For
// the first phone the colon and the question mark become underscores and the final dot and space
// go, so "Home's: Phone?. " is found as "Home's_ Phone_". A phone without its own schedule, or an
// unknown name, gets the general 14 days.
TEST_F(PcSettingsTest, PerPhoneScheduleAndKeepDays)
{
    PcSettings s = loadText(R"({"pairedPhones":[{"fingerprint":"A","alias":"Home's: Phone?. ","token":"t"},)"
                            R"({"fingerprint":"B","alias":"Tablet","token":"u"}],"schedule":{"waKeepDays":14},)"
                            R"("scheduleByPhone":{"A":{"waKeepDays":30}}})");
    EXPECT_EQ(s.scheduleFor(u"A"_s).waKeepDays, 30);
    EXPECT_EQ(s.scheduleFor(u"B"_s).waKeepDays, 14);
    EXPECT_EQ(s.whatsappKeepDaysFor(u"Home's_ Phone_"_s), 30);
    EXPECT_EQ(s.whatsappKeepDaysFor(u"Tablet"_s), 14);
    EXPECT_EQ(s.whatsappKeepDaysFor(u"Sconosciuto"_s), 14);
}

TEST_F(PcSettingsTest, EnsureFolderCreatesTheTree)
{
    const QString deep = m_dir.filePath(u"a/b/c"_s);
    EXPECT_EQ(QCoro::waitFor(PcSettings::ensureFolder(deep)), deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_EQ(QCoro::waitFor(PcSettings::ensureFolder(deep)), deep); // already there: fine

    // A regular file in the middle of the path cannot hold folders, so creating the tree has to
    // fail.
    TestSupport::writeFile(m_dir.filePath(u"file"_s), "x");
    EXPECT_THROW(await(PcSettings::ensureFolder(m_dir.filePath(u"file/sotto"_s))), Core::FileSystemError);
}

TEST_F(PcSettingsTest, EnsureFolderRefusesOnlyAnUnpluggedDisk)
{
    // Real folders under the system's mount bases, each named uniquely and removed after.
    const QString id = u"vellmora-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    struct Case {
        const char* name;
        QString top;    // the folder that the case creates and removes
        QString volume; // the disk's folder
        // Whether the test makes the disk's folder before the call, imitating a mount point that
        // exists with nothing mounted on it.
        bool createVolume;
        bool unplugged;
    };
    // The two bases differ: an existing but unmounted folder below /media/<name> is refused, while
    // the same arrangement below /mnt is accepted as an ordinary folder. A missing volume is
    // refused under both.
    const Case cases[] = {
        {"missing /mnt volume", u"/mnt/"_s + id, u"/mnt/"_s + id, false, true},
        {"missing desktop volume", u"/media/"_s + id, u"/media/"_s + id + u"/DISCO"_s, false, true},
        {"desktop folder with nothing mounted", u"/media/"_s + id, u"/media/"_s + id + u"/DISCO"_s, true, true},
        {"plain /mnt folder of the system disk", u"/mnt/"_s + id, u"/mnt/"_s + id + u"/data"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creating folders here usually needs extra rights, so the case is noted as a property and
        // left out instead of failing. Cases that create nothing run for any user.
        if (c.createVolume && !QDir().mkpath(c.volume)) {
            RecordProperty(c.name, "skipped: no rights under the mount bases");
            continue;
        }
        const QString wanted = c.volume + u"/Vellmora+"_s;
        try {
            await(PcSettings::ensureFolder(wanted));
            EXPECT_FALSE(c.unplugged);
            EXPECT_TRUE(QFileInfo(wanted).isDir());
        } catch (const Core::FileSystemError& e) {
            EXPECT_TRUE(c.unplugged);
            EXPECT_EQ(e.message(), u"Disco non collegato"_s);
            EXPECT_EQ(e.path(), wanted);
            // A folder made in the disk's place would fill the system disk and be hidden as soon
            // as the real disk is mounted over it.
            EXPECT_FALSE(QFileInfo::exists(wanted));
        }
        // The refusal must not leave even the upper part of the path behind.
        if (!c.createVolume) {
            EXPECT_FALSE(QFileInfo::exists(c.top));
        }
        QDir(c.top).removeRecursively();
    }
}

// The store check's plan is written only when changed, so older programs read the same file.
TEST_F(PcSettingsTest, TheStoreCheckPlanIsKeptWhenChanged)
{
    PcSettings s = loadText("{}");
    EXPECT_EQ(s.storeCheck, Pc::StoreCheck::StoreCheckPlan{});
    EXPECT_FALSE(s.toJson().contains("storeCheck"));
    // The values are the days between samples, the sample's percentage and the days between whole
    // checks.
    s.storeCheck = Pc::StoreCheck::StoreCheckPlan{0, 10, 90};
    QCoro::waitFor(s.save());
    const PcSettings again = QCoro::waitFor(PcSettings::loadFrom(file()));
    EXPECT_EQ(again.storeCheck, (Pc::StoreCheck::StoreCheckPlan{0, 10, 90}));
    // Text in place of an object gives the default plan.
    EXPECT_EQ(loadText(R"({"storeCheck":"ogni tanto"})").storeCheck, Pc::StoreCheck::StoreCheckPlan{});
}
