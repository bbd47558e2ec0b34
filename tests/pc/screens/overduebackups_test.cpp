/*
 * Checks the overdue-backup rules at three levels: the pure function that lists late phones, the
 * text and once-a-day reminder built on its results, and the home controller that joins them. The
 * lower tests pass in a fixed time, so they need no real clock. The controller test writes a
 * settings file, starts the controller on it and moves its clock by hand, so its steps build on
 * one another and must stay in order.
 */
#include "pc/screens/overduebackups.h"

#include "core/appdatadir.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Pc::OverdueBackup;

namespace {

// Serves as the fingerprint both when a phone is paired and when its backup is recorded, so the
// two meet on the same phone.
const QString PHONE = u"PHONE0000000000000000000000000000000000000000000000000000000000A"_s;
// The cases are offsets from this moment, so results do not depend on the day the tests run.
const QDateTime NOW(QDate(2025, 3, 10), QTime(9, 0));

// The alias "Pixel" matters: the last-backup records below name their phone by alias, not by
// fingerprint.
Core::Records::PairedDevice paired(const QDateTime& pairedAt)
{
    return Core::Records::PairedDevice{PHONE, u"Pixel"_s, u"token"_s, {}, Core::IsoDateTime(pairedAt)};
}

TEST(OverdueBackups, APhoneIsOverdueOnceItsAlertPeriodHasPassed)
{
    const QDateTime longAgo = NOW.addDays(-30);
    // The limit is inclusive. With an alert after 3 days, a backup of 7 March 09:00 is overdue on
    // 10 March 09:00, while one of 7 March 10:00 is not. The records dated 8 March are two days
    // old, within the 5-day period, so only their name and their ok flag decide those cases.
    const struct {
        const char* name;
        bool enabled;
        int alertDays;
        std::optional<QDateTime> lastDone; // the phone's own record
        std::optional<Json> lastBackup;    // the settings' last-backup record
        bool overdue;
    } cases[] = {
        {"done 3 days ago, alert after 3", true, 3, NOW.addDays(-3), {}, true},
        {"done 2 days 23 hours ago", true, 3, NOW.addDays(-3).addSecs(3600), {}, false},
        {"automatic backups off", false, 3, NOW.addDays(-30), {}, false},
        {"never backed up, paired long ago", true, 3, {}, {}, true},
        {"the last-backup record names it",
         true,
         5,
         {},
         Json{{"from", "Pixel"}, {"when", "2025-03-08T09:00:00.000"}, {"ok", true}},
         false},
        {"the record names another phone",
         true,
         5,
         {},
         Json{{"from", "Galaxy"}, {"when", "2025-03-08T09:00:00.000"}, {"ok", true}},
         true},
        {"the record is of an interrupted backup",
         true,
         5,
         {},
         Json{{"from", "Pixel"}, {"when", "2025-03-08T09:00:00.000"}, {"ok", false}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pc::Settings::PcSettings settings;
        // Paired 30 days before, longer than each period used here, so a recent pairing cannot be
        // what keeps a phone off the list.
        settings.pairedPhones = {paired(longAgo)};
        settings.schedule = settings.schedule.copyWith({.enabled = c.enabled, .alertAfterDays = c.alertDays});
        if (c.lastDone)
            Pc::recordCompletedBackup(settings, PHONE, *c.lastDone);
        // Assigned after recordCompletedBackup, so the case's own value stands whatever that call
        // left in the field.
        settings.lastBackup = c.lastBackup;
        const QList<OverdueBackup> overdue = Pc::overdueBackups(settings, NOW);
        // Stops the test here on a wrong size, since overdue[0] is read below.
        ASSERT_EQ(overdue.size(), c.overdue ? 1 : 0);
        if (c.overdue) {
            EXPECT_EQ(overdue[0].alias, u"Pixel"_s);
            // With no record of the phone's own this expects an empty date: a record of another
            // phone or of an interrupted backup supplies none.
            EXPECT_EQ(overdue[0].lastBackup, c.lastDone);
        }
    }
}

TEST(OverdueBackups, TheTextNamesThePhoneAndTheDateOfItsLastBackup)
{
    EXPECT_EQ(
        Pc::overdueText({PHONE, u"Pixel"_s, QDateTime(QDate(2025, 3, 5), QTime(12, 0))}),
        u"Nessun backup di Pixel dal 05/03/2025 ore 12:00: controlla che Vellmora+ sul telefono sia aperto e collegato al Wi-Fi di casa."_s);
    EXPECT_TRUE(Pc::overdueText({PHONE, u"Pixel"_s, std::nullopt}).startsWith(u"Nessun backup di Pixel finora"_s));
}

TEST(OverdueBackups, EachPhoneIsAnnouncedOnceADay)
{
    // The reminder remembers what it announced, so the three calls must go to the same object.
    Pc::OverdueReminder reminder;
    const QList<OverdueBackup> overdue{{PHONE, u"Pixel"_s, std::nullopt}};
    EXPECT_EQ(reminder.toAnnounce(overdue, NOW.date()), overdue);
    EXPECT_TRUE(reminder.toAnnounce(overdue, NOW.date()).isEmpty());
    EXPECT_EQ(reminder.toAnnounce(overdue, NOW.date().addDays(1)), overdue);
}

// The controller on a settings file, with its clock moved by the test.
TEST(OverdueBackups, TheWarningComesAfterThePeriodAndGoesWithACompletedBackup)
{
    QTemporaryDir data;
    // The variable is set before the reset, and both come before the controller, so that the
    // settings are looked for in the temporary folder.
    qputenv("VELLMORA_DATA_DIR", data.path().toUtf8());
    Core::resetAppDataDirForTests();
    const Json settings = {{"backupFolder", Core::toStd(data.filePath(u"backup"_s))},
                           {"receiveFolder", Core::toStd(data.filePath(u"ricevuti"_s))},
                           {"pairedPhones", Json::array({paired(NOW.addDays(-1)).toJson()})}};
    TestSupport::writeFile(data.filePath(u"settings.json"_s), Core::dumpJson(settings));
    QDateTime now = NOW;
    Pc::HomeOptions options;
    options.port = TestSupport::freePort();
    options.discoveryOnLoopbackForTests = true;
    options.discoveryPort = TestSupport::freeUdpPort();
    // The clock reads the local variable by reference, so assigning to it moves the controller's
    // time. It is declared before the controller and therefore outlives it.
    options.clock = [&now] { return now; };
    Pc::HomeController controller(options);
    // Attached before start(), so a signal sent while starting would be counted too.
    QSignalSpy announced(&controller, &Pc::HomeController::backupsOverdue);
    QCoro::waitFor(controller.start());
    EXPECT_TRUE(controller.phoneActivity().overdueBackups().isEmpty()) << "paired a day ago";
    EXPECT_EQ(announced.count(), 0);

    now = NOW.addDays(2); // three days after the pairing: the default alert period
    // The list follows the clock as soon as it is asked for; checkOverdue() is needed only for the
    // signal.
    ASSERT_EQ(controller.phoneActivity().overdueBackups().size(), 1);
    controller.phoneActivity().checkOverdue();
    controller.phoneActivity().checkOverdue();
    EXPECT_EQ(announced.count(), 1) << "once a day";

    Core::Transfer::BackupActivity done;
    done.alias = u"Pixel"_s;
    done.fingerprint = PHONE;
    done.state = Core::Transfer::BackupState::Running;
    controller.onActivity(done);
    done.state = Core::Transfer::BackupState::Done;
    controller.onActivity(done);
    // The backup is dated by the controller's clock, 12 March 09:00, as the last check of
    // lastBackup shows.
    EXPECT_TRUE(controller.phoneActivity().overdueBackups().isEmpty());

    // 15 March 09:00, exactly three days after that backup, so the phone is overdue again.
    now = now.addDays(3);
    EXPECT_EQ(controller.phoneActivity().overdueBackups().size(), 1);
    EXPECT_EQ(controller.phoneActivity().overdueBackups()[0].lastBackup, NOW.addDays(2));
    QCoro::waitFor(controller.stop());
}

} // namespace
