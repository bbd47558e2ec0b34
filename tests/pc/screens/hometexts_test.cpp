/*
 * Checks the short status texts of the home page: connection light, pending request, last and next
 * backup, and keep period. The functions read a controller or its settings record, which the tests
 * alter directly between calls, and the dates are compared with a fixed `now` where the text
 * depends on it. Several texts change form with the number of paired phones, naming the phone only
 * when there is more than one.
 */
#include "pc/screens/hometexts.h"

#include "core/isodatetime.h"
#include "core/schedule/backupkind.h"
#include "tests/pc/screens/screenfixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Screens;

class HomeTextsTest : public ::testing::Test {
protected:
    ScreenFixture f;
};

TEST_F(HomeTextsTest, DateLineKeepsTheLiteralOreInEveryLanguage)
{
    const QDateTime t(QDate(2025, 3, 5), QTime(12, 0));
    EXPECT_EQ(dateLine(t), u"05/03/2025 ore 12:00"_s);
    // German would normally write dates and times differently; the line must not change at all.
    // Italian is set again at the end because the other tests rely on it.
    Core::setLanguage(u"de"_s);
    EXPECT_EQ(dateLine(t), u"05/03/2025 ore 12:00"_s);
    Core::setLanguage(u"it"_s);
}

TEST_F(HomeTextsTest, ConnectionLightNamesOnlyThePairedPhonesOnTheNetwork)
{
    // A controller without settings must give the same text as a started one with no phones.
    Pc::HomeController notStarted;
    EXPECT_EQ(connectionLight(notStarted).text, u"Nessun telefono abbinato"_s);

    auto& controller = f.start();
    auto light = connectionLight(controller);
    EXPECT_FALSE(light.green);
    EXPECT_EQ(light.text, u"Nessun telefono abbinato"_s);

    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    light = connectionLight(controller);
    EXPECT_FALSE(light.green);
    EXPECT_TRUE(light.text.startsWith(u"Telefono non connesso"_s));

    f.addPhone(u"Galaxy S22+"_s, u"BB"_s);
    // Pixel 8 is paired but offline and the unknown phone is online but not paired; only Galaxy
    // S22+ is both, so it alone is named.
    f.bringOnline(u"Galaxy S22+"_s, u"BB"_s);
    f.bringOnline(u"Sconosciuto"_s, u"CC"_s); // not paired: never counts
    light = connectionLight(controller);
    EXPECT_TRUE(light.green);
    EXPECT_EQ(light.text, u"Connesso a Galaxy S22+"_s);

    // Pixel 8 comes online last and is still named first.
    f.bringOnline(u"Pixel 8"_s, u"AA"_s);
    EXPECT_EQ(connectionLight(controller).text, u"Connesso a Pixel 8, Galaxy S22+"_s)
        << "in the order of the paired list";
}

TEST_F(HomeTextsTest, PendingNoteNamesTheRequestThatHasWaitedLongest)
{
    auto& controller = f.start();
    EXPECT_FALSE(pendingNote(controller).has_value());
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    QCoro::waitFor(controller.requestBackup(Core::Schedule::BackupKind::WhatsApp));
    const auto first = pendingNote(controller);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->startsWith(u"In attesa del telefono: "_s
                                  + Core::Schedule::backupKindLabel(Core::Schedule::BackupKind::WhatsApp)));

    f.addPhone(u"Galaxy"_s, u"BB"_s);
    // This request goes to both phones. AA already has one waiting, which is renewed in its place:
    // two entries result, not three, and AA stays first. The note therefore still speaks for AA,
    // now with the Data label.
    QCoro::waitFor(controller.requestBackup(Core::Schedule::BackupKind::Data));
    ASSERT_EQ(controller.phoneActivity().pendingRequests().size(), 2);
    EXPECT_EQ(controller.phoneActivity().pendingRequests().first().fingerprint, u"AA"_s)
        << "a repeated request keeps its place";
    EXPECT_TRUE(pendingNote(controller)->contains(Core::Schedule::backupKindLabel(Core::Schedule::BackupKind::Data)));
}

// The line follows the phones' own schedules: a phone's schedule, not the default one;
// with several phones the soonest and whose; off only when every phone's schedule is off.
TEST_F(HomeTextsTest, NextBackupFollowsThePhonesOwnSchedules)
{
    auto& controller = f.start();
    auto* settings = &controller.phones().recordForTests();
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
    using Core::Schedule::ScheduleChanges;
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    // A copy of the default with only the time changed. It is a value of its own, so switching off
    // the default below does not touch it.
    settings->scheduleByPhone[u"AA"_s] = settings->schedule.copyWith(ScheduleChanges{.hour = 21, .minute = 30});
    EXPECT_EQ(nextBackupLine(settings, now), u"Prossimo backup il 05/03/2025 ore 21:30"_s);
    settings->schedule.enabled = false;
    EXPECT_EQ(nextBackupLine(settings, now), u"Prossimo backup il 05/03/2025 ore 21:30"_s)
        << "the default schedule does not speak for a phone with its own";

    f.addPhone(u"Galaxy"_s, u"BB"_s);
    // The default is off by now and the copy would inherit that, so `enabled` must be set again.
    // At 10:00 the next runs are 11:15 for Galaxy and 21:30 for Pixel 8; the sooner one wins, and
    // with two phones its owner is named.
    settings->scheduleByPhone[u"BB"_s] = settings->schedule.copyWith(
        ScheduleChanges{.enabled = true, .hour = 11, .minute = 15});
    EXPECT_EQ(nextBackupLine(settings, now), u"Prossimo backup il 05/03/2025 ore 11:15 da Galaxy"_s);
    // With Galaxy off, the line moves on to Pixel 8 and still names it, because two phones remain
    // paired.
    settings->scheduleByPhone[u"BB"_s] = settings->scheduleByPhone[u"BB"_s].copyWith(ScheduleChanges{.enabled = false});
    EXPECT_EQ(nextBackupLine(settings, now), u"Prossimo backup il 05/03/2025 ore 21:30 da Pixel 8"_s);
    settings->scheduleByPhone[u"AA"_s] = settings->scheduleByPhone[u"AA"_s].copyWith(ScheduleChanges{.enabled = false});
    EXPECT_EQ(nextBackupLine(settings, now), u"Backup automatico spento"_s);
}

TEST_F(HomeTextsTest, LastAndNextBackupLines)
{
    auto& controller = f.start();
    auto* settings = &controller.phones().recordForTests();
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
    EXPECT_EQ(lastBackupLine(settings), u"Ultimo backup: non ancora fatto"_s);
    // No phone is paired here, so the default schedule speaks: 12:00, still ahead of 10:00 on the
    // same day.
    EXPECT_EQ(nextBackupLine(settings, now), u"Prossimo backup il 05/03/2025 ore 12:00"_s);
    // Null settings count as no automatic backup rather than as an error.
    EXPECT_EQ(nextBackupLine(nullptr, now), u"Backup automatico spento"_s);
    settings->schedule.enabled = false;
    EXPECT_EQ(nextBackupLine(settings, now), u"Backup automatico spento"_s);

    // No "bytes" entry and an unreadable time: the summary shows 0 byte and leaves out the time,
    // but keeps the name and the counts.
    settings->lastBackup = Core::Json{{"from", "Pixel 8"},
                                      {"when", "nonsense"},
                                      {"ok", true},
                                      {"files", 3},
                                      {"skipped", 1}};
    EXPECT_EQ(lastBackupLine(settings), u"Ultimo backup: non ancora fatto"_s) << "a time that does not parse";
    EXPECT_EQ(lastBackupSummary(settings, now.date()),
              u"Ultimo backup completato da Pixel 8 · 3 file salvati (0 byte), 1 già presenti."_s);

    // The date equals that of `now`, so the summary says "oggi"; 2048 bytes become 2,0 KB.
    settings->lastBackup = Core::Json{{"from", "Pixel 8"}, {"when", "2025-03-05T09:30:00.000"},
                                      {"ok", false},       {"files", 3},
                                      {"bytes", 2048},     {"skipped", 0}};
    EXPECT_EQ(lastBackupLine(settings), u"Ultimo backup: non ancora fatto"_s) << "an interrupted run is no backup made";
    // The line takes its date from this map of completed backups, while the summary describes the
    // last run, completed or not. That is why the two texts below speak of different days.
    settings->lastDoneByPhone.insert(u"AA"_s, Core::IsoDateTime(QDateTime(QDate(2025, 3, 4), QTime(8, 15))));
    EXPECT_EQ(lastBackupLine(settings), u"Ultimo backup effettuato il 04/03/2025 ore 08:15"_s)
        << "the last completed one, not the interrupted one after it";
    EXPECT_EQ(lastBackupSummary(settings, now.date()),
              u"Ultimo backup interrotto da Pixel 8: oggi alle 09:30 · 3 file salvati (2,0 KB), 0 già presenti."_s);
    // The completed backup in the map is still there, yet the summary reports none: it depends on
    // the last run alone.
    settings->lastBackup.reset();
    EXPECT_TRUE(lastBackupSummary(settings, now.date()).startsWith(u"Nessun backup ricevuto finora."_s));
}

TEST_F(HomeTextsTest, KeepSummaryForOneAndForSeveralPhones)
{
    auto& controller = f.start();
    auto* settings = &controller.phones().recordForTests();
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    settings->schedule.waKeepDays = 30;
    // 30 days read as one month, and a single phone is not named.
    EXPECT_EQ(keepSummary(*settings), u"1 mese"_s) << "the default schedule without a phone schedule";
    f.addPhone(u"Galaxy"_s, u"BB"_s);
    // A copy, so that the 7 days apply to Galaxy only. Pixel 8 has no schedule of its own and
    // keeps showing the default 30.
    auto own = settings->schedule;
    own.waKeepDays = 7;
    settings->scheduleByPhone.insert(u"BB"_s, own);
    EXPECT_EQ(keepSummary(*settings), u"Pixel 8: 1 mese · Galaxy: 1 settimana"_s);
}
