// The checks the PC makes by itself, through the real programs: `vellmora --headless` with
// its schedules' clock moved on (VELLMORA_NOW) and `vellmora-phone` backing up to it. The
// scheduled store check finds a stored file that changed on the PC's disk; the WhatsApp
// retention keeps the newest backup when the phone's clock was a year ahead.
#include "tests/app/phonebackupfixture.h"

#include "core/isodatetime.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

using namespace PhoneBackupFixture;

class VellmoraOnItsOwn : public VellmoraPhone {
protected:
    void TearDown() override
    {
        qunsetenv("VELLMORA_NOW");
        VellmoraPhone::TearDown();
    }
    // Stops the PC and starts it again with its schedules' clock at `when`.
    void restartPcAt(const QDateTime& when)
    {
        stopPc();
        qputenv("VELLMORA_NOW", Core::IsoDateTime(when).toString().toUtf8());
        startPc();
        qunsetenv("VELLMORA_NOW");
    }
    bool pcLogged(const QString& text) const
    {
        return waitUntil([&] { return pcLog().contains(text); }, 60s);
    }
    QString waLabel() const { return phoneFolder() + u"/Backup WhatsApp/WhatsApp"_s; }
    QStringList waVersions() const { return QDir(waLabel()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    QString record() const { return backupRoot() + u"/.vellmora-controllo.json"_s; }
};

TEST_F(VellmoraOnItsOwn, TheMonthlyStoreCheckFindsAChangedFileAndSaysWhichAndWhose)
{
    pair();
    const PhoneRun backup = phone({u"backup"_s, u"--kind"_s, u"data"_s});
    ASSERT_EQ(backup.code, 0) << backup.out.toStdString();
    // The first start checked the store, then empty; the record stays clean.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(record()); }, 60s)) << pcLog().toStdString();

    // One byte of a stored photo changes on the PC's disk, size and time unchanged.
    const QString photo = phoneFolder() + u"/DCIM/Camera/a.jpg"_s;
    const QDateTime time = QFileInfo(photo).lastModified();
    QByteArray bytes = readFile(photo);
    bytes[5000] = char(bytes[5000] ^ 0x40);
    writeFile(photo, bytes);
    touch(photo, time);

    restartPcAt(QDateTime::currentDateTime().addDays(31));
    ASSERT_TRUE(pcLogged(u"Backup danneggiati di Telefono: DCIM/Camera/a.jpg (cambiato)"_s)) << pcLog().toStdString();
    EXPECT_TRUE(pcPrinted(u"1 file di Telefono sono cambiati o mancano nel backup: DCIM/Camera/a.jpg"_s))
        << m_pcOutput.toStdString();
    const auto kept = Core::parseJson(readFile(record()));
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["changed"], 1);
    EXPECT_EQ((*kept)["sample"], 100);
    EXPECT_EQ((*kept)["files"][0]["path"], "DCIM/Camera/a.jpg");
}

TEST_F(VellmoraOnItsOwn, APhoneClockAYearAheadDoesNotLoseTheNewestWhatsAppBackup)
{
    pair();
    stopPc();
    auto settings = pcSettings();
    settings["schedule"]["waKeepDays"] = 7;
    for (auto& [fingerprint, schedule] : settings["scheduleByPhone"].items())
        schedule["waKeepDays"] = 7;
    writePcSettings(settings);
    startPc();

    // The phone's clock is a year ahead: its WhatsApp backup carries next year's date.
    const QString db = wa() + u"/Databases/msgstore.db.crypt15"_s;
    const QDateTime now = QDateTime::currentDateTime();
    touch(db, now.addDays(365));
    const PhoneRun ahead = phone({u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_EQ(ahead.code, 0) << ahead.out.toStdString();
    const QStringList first = waVersions();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].startsWith(QString::number(now.addDays(365).date().year()))) << first[0].toStdString();

    // The clock is set right; the next day's backup has today's date.
    writeFile(db, pattern(5200, 'x'));
    touch(db, QDateTime::currentDateTime());
    const PhoneRun right = phone({u"backup"_s, u"--kind"_s, u"whatsapp"_s});
    ASSERT_EQ(right.code, 0) << right.out.toStdString();
    QStringList both = waVersions();
    ASSERT_EQ(both.size(), 2) << both.join(u", "_s).toStdString();
    both.removeAll(first[0]);
    const QString good = both[0];
    EXPECT_EQ(readFile(waLabel() + u'/' + good + u"/Databases/msgstore.db.crypt15"_s), pattern(5200, 'x'));

    // Ten days without a backup: the retention at start removes the old one, whatever
    // its date says, and keeps the newest.
    restartPcAt(now.addDays(10));
    ASSERT_TRUE(pcLogged(u"Tolti 1 vecchi backup di WhatsApp"_s)) << pcLog().toStdString();
    EXPECT_EQ(waVersions(), QStringList{good});
    EXPECT_EQ(readFile(waLabel() + u'/' + good + u"/Databases/msgstore.db.crypt15"_s), pattern(5200, 'x'));
}

} // namespace
