#include "core/transfer/backupstore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Transfer;

TEST(BackupStore, SafeFolderNameFollowsWindowsRules)
{
    const std::pair<QString, QString> cases[] = {
        {u"Home's: Phone?. "_s, u"Home's_ Phone_"_s},
        {u"..."_s, u""_s},
        {u"  Pixel 8  "_s, u"Pixel 8"_s},
        {u"a<b>c:d\"e/f\\g|h?i*j"_s, u"a_b_c_d_e_f_g_h_i_j"_s},
        {u"tab\there\x01"_s, u"tab_here_"_s},
        {u"Galaxy. . ."_s, u"Galaxy"_s},
        {u"è più 📱"_s, u"è più 📱"_s},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(safeFolderName(in), out);
    }
}

TEST(BackupStore, StampsWriteAndReadLocalTimes)
{
    const QDateTime t(QDate(2025, 3, 4), QTime(21, 7, 45), Qt::LocalTime);
    EXPECT_EQ(stampOf(t), u"2025-03-04 21.07"_s);
    EXPECT_EQ(stampOf(QDateTime(QDate(2024, 3, 7), QTime(2, 15))), u"2024-03-07 02.15"_s);
    EXPECT_EQ(parseStamp(u"2025-03-04 21.07"_s), QDateTime(QDate(2025, 3, 4), QTime(21, 7), Qt::LocalTime));
    EXPECT_EQ(parseStamp(u"2025-03-04 21.07 (2)"_s), QDateTime(QDate(2025, 3, 4), QTime(21, 7), Qt::LocalTime));
    for (const QString& bad : {u"WhatsApp"_s, u"2025-3-04 21.07"_s, u"2025-13-04 21.07"_s, u"2025-03-04 24.00"_s,
                               u" 2025-03-04 21.07"_s, u"2025-03-04 21:07"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(parseStamp(bad));
    }
}

TEST(BackupStore, SpecialFolders)
{
    for (const QString& name : {u"Backup WhatsApp"_s, u"Messaggi chiamate rubrica"_s, u"App"_s, u"Duplicati rimossi"_s})
        EXPECT_TRUE(isSpecialFolder(name));
    EXPECT_FALSE(isSpecialFolder(u"DCIM"_s));
    EXPECT_FALSE(isSpecialFolder(u"app"_s));
}
