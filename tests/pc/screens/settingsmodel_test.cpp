/*
 * Drives the settings model against a real controller and then reads settings.json back, so a
 * change counts only once it is on disk. Each test starts the controller, pairs phones if it needs
 * them, builds the model on the controller's phones and waits for each operation to end before
 * checking. Some tests edit the controller's record directly to stand for what a phone reports or
 * for a phone that disappears.
 */
#include "pc/screens/settingsmodel.h"

#include "core/records/folderchoice.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/pc/screens/screenfixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleChanges;
using Pc::Screens::FolderKind;
using Pc::Screens::SettingsModel;

class SettingsModelTest : public ::testing::Test {
protected:
    // Loads the file anew at each call, so the checks see what was saved and not what the
    // controller holds in memory.
    Pc::Settings::PcSettings stored()
    {
        return QCoro::waitFor(Pc::Settings::PcSettings::loadFrom(f.dataPath(u"settings.json"_s)));
    }

    // Its constructor writes the settings file. start() must come before addPhone(), which uses
    // the controller that start() creates.
    ScreenFixture f;
};

TEST_F(SettingsModelTest, WithoutPhonesTheDefaultScheduleIsStoredUnstamped)
{
    auto& controller = f.start();
    SettingsModel model(controller.phones(), {});
    // copyWith changes only the fields named in the changes. With no phone paired, the result goes
    // to the shared schedule and gets no time.
    QCoro::waitFor(model.setSchedule(model.schedule().copyWith(ScheduleChanges{.hour = 7})));
    EXPECT_EQ(stored().schedule.hour, 7);
    EXPECT_FALSE(stored().schedule.updated.has_value());
}

TEST_F(SettingsModelTest, WithAPhoneItsOwnScheduleIsStoredWithTheTime)
{
    auto& controller = f.start();
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    f.addPhone(u"Galaxy"_s, u"BB"_s);
    SettingsModel model(controller.phones(), {});
    EXPECT_EQ(model.selected()->fingerprint, u"AA"_s) << "the first phone without a choice";
    model.selectPhone(u"BB"_s);
    // Saved under the selected phone only: BB gets minute 45 and a time, AA gets no entry.
    QCoro::waitFor(model.setSchedule(model.schedule().copyWith(ScheduleChanges{.minute = 45})));
    const auto saved = stored();
    ASSERT_TRUE(saved.scheduleByPhone.contains(u"BB"_s));
    EXPECT_EQ(saved.scheduleByPhone[u"BB"_s].minute, 45);
    EXPECT_TRUE(saved.scheduleByPhone[u"BB"_s].updated.has_value());
    EXPECT_FALSE(saved.scheduleByPhone.contains(u"AA"_s));

    // BB was added last, so this removes it behind the model's back. The model still remembers BB
    // and must fall back to the first phone instead of returning one that is gone.
    controller.phones().recordForTests().pairedPhones.removeLast();
    EXPECT_EQ(model.selected()->fingerprint, u"AA"_s) << "the remembered phone was removed";
}

TEST_F(SettingsModelTest, RemovingAPhoneKeepsTheOthersAndItsSchedule)
{
    auto& controller = f.start();
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    f.addPhone(u"Galaxy"_s, u"BB"_s);
    SettingsModel model(controller.phones(), {});
    // Saving the schedule unchanged still creates AA's entry, which gives the removal below
    // something to keep.
    QCoro::waitFor(model.setSchedule(model.schedule()));
    QCoro::waitFor(model.removePhone(u"AA"_s));
    const auto saved = stored();
    ASSERT_EQ(saved.pairedPhones.size(), 1);
    EXPECT_EQ(saved.pairedPhones.first().fingerprint, u"BB"_s);
    EXPECT_TRUE(saved.scheduleByPhone.contains(u"AA"_s));
}

TEST_F(SettingsModelTest, FoldersOffAreStoredWithANewTimeOnlyForAReportedChoice)
{
    auto& controller = f.start();
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    SettingsModel model(controller.phones(), {});
    EXPECT_FALSE(model.canChangeFolders());
    Core::Records::FolderChoice choice;
    choice.have = {u"DCIM"_s, u"Pictures"_s};
    // Stands for the phone reporting its folders. Until such a choice exists there is nothing to
    // switch off, hence the refusal above.
    controller.phones().recordForTests().phoneFolders.insert(u"AA"_s, choice);
    ASSERT_TRUE(model.canChangeFolders());
    QCoro::waitFor(model.setFoldersOff({u"Pictures"_s}));
    const auto saved = stored().phoneFolders.value(u"AA"_s);
    EXPECT_EQ(saved.off, QStringList{u"Pictures"_s});
    // Switching a folder off leaves the reported list whole: Pictures is in both lists afterwards.
    EXPECT_EQ(saved.have, choice.have);
    EXPECT_TRUE(saved.u.has_value());
}

TEST_F(SettingsModelTest, AFolderThatCannotBeWrittenIsRefusedAndTheOldChoiceStays)
{
    auto& controller = f.start();
    SettingsModel model(controller.phones(), {});
    // The returned value is the refusal text, and an empty one means success. Neither this folder
    // nor its parents exist, and choosing it does not create them.
    const auto refused = QCoro::waitFor(model.chooseFolder(FolderKind::Backup, f.dataPath(u"manca/del/tutto"_s)));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, u"Non riesco a scrivere in questa cartella. Scegline un'altra."_s);
    EXPECT_EQ(controller.settings()->backupFolder, f.backupDir);

    const QString chosen = f.dataPath(u"nuova"_s);
    // Created first, because a missing folder is refused as above.
    QDir().mkpath(chosen);
    EXPECT_FALSE(QCoro::waitFor(model.chooseFolder(FolderKind::Receive, chosen)).has_value());
    EXPECT_EQ(stored().receiveFolder, chosen);
    EXPECT_FALSE(QFile::exists(chosen + u"/.vellmora-prova"_s)) << "the write test leaves nothing";
    QCoro::waitFor(model.resetFolder(FolderKind::Receive));
    // A reset clears the stored value rather than writing a default path in its place.
    EXPECT_FALSE(stored().receiveFolder.has_value());
}

TEST_F(SettingsModelTest, KeepDaysPruneAtOnce)
{
    auto& controller = f.start();
    // The alias must match the phone folder used below, and the fingerprint is the key under which
    // the days are stored.
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    // Ages are counted from the real time, as the fixture gives the controller no clock of its
    // own. With 3 days to keep, the version of 10 days ago goes and the one of an hour ago stays.
    const QDateTime now = QDateTime::currentDateTime();
    const QString old = RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                                   RetentionTest::stampName(now.addDays(-10)));
    const QString recent = RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                                      RetentionTest::stampName(now.addSecs(-3600)));
    SettingsModel model(controller.phones(), {});
    // The wait covers the pruning as well, so the folders can be checked right after it.
    QCoro::waitFor(model.setKeepDays(3));
    EXPECT_EQ(stored().scheduleByPhone.value(u"AA"_s).waKeepDays, 3);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST_F(SettingsModelTest, AutostartIsSavedThenApplied)
{
    auto& controller = f.start();
    // Starts empty, so finding false in it proves that the callback ran and was given the new
    // value.
    std::optional<bool> applied;
    SettingsModel model(controller.phones(), [&](bool on) { applied = on; });
    QCoro::waitFor(model.setAutostart(false));
    EXPECT_EQ(applied, false);
    EXPECT_FALSE(stored().autostart);
}
