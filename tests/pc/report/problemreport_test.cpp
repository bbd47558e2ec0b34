#include "pc/report/problemreport.h"

#include "platform/desktop/maillauncher.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Report;

namespace {

TEST(ProblemReport, TheReportHasItsFixedLinesTheDescriptionAndTheLogTail)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"vellmora.log"_s);
    TestSupport::writeFile(log, "riga 1\nriga 2\n");
    // The 59 seconds are dropped, not rounded up: both the file name and the date line must say
    // 18:04.
    const QDateTime now(QDate(2025, 3, 5), QTime(18, 4, 59));
    const ReportFacts facts{u"PC casa"_s, u"linux Debian 12"_s, u"it"_s, now, log};

    EXPECT_EQ(reportFileName(now), u"Vellmora-segnalazione-2025-03-05-1804.txt"_s);
    EXPECT_EQ(buildReport(facts, u"Si ferma."_s),
              u"Segnalazione Vellmora+ 1.0.8\nData: 2025-03-05 18:04\nDispositivo: PC casa\nSistema: linux Debian 12\n"
              "Lingua: it\n\nCosa è successo:\nSi ferma.\n\n--- Registro (ultime righe) ---\nriga 1\nriga 2\n"_s);
    // With no log path the heading is still written and nothing follows it.
    const ReportFacts noLog{u"PC casa"_s, u"linux"_s, u"en"_s, now, QString()};
    EXPECT_TRUE(buildReport(noLog, u"x"_s).endsWith(u"--- Registro (ultime righe) ---\n"_s));
}

TEST(ProblemReport, AnEmptyDescriptionIsReportedAsNotWritten)
{
    EXPECT_EQ(describedOrUnwritten(u"  \n\t "_s), u"(non scritto)"_s);
    EXPECT_EQ(describedOrUnwritten(u"  si blocca \n"_s), u"si blocca"_s);
}

TEST(ProblemReport, TheWindowsDesktopIsTheProfilesThenOneDrivesThenTheProfile)
{
    QTemporaryDir profile;
    // The folders are created from the least to the most preferred, so each new one must win over
    // what was there before. At the last step OneDrive/Desktop still exists and the plain Desktop
    // has to be chosen.
    EXPECT_EQ(Platform::profileDesktop(profile.path()), QDir::toNativeSeparators(profile.path()));
    ASSERT_TRUE(QDir(profile.path()).mkpath(u"OneDrive/Desktop"_s));
    EXPECT_EQ(Platform::profileDesktop(profile.path()),
              QDir::toNativeSeparators(profile.filePath(u"OneDrive/Desktop"_s)));
    ASSERT_TRUE(QDir(profile.path()).mkpath(u"Desktop"_s));
    EXPECT_EQ(Platform::profileDesktop(profile.path()), QDir::toNativeSeparators(profile.filePath(u"Desktop"_s)));
}

} // namespace
