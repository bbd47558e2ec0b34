/*
 * Checks that backup kinds convert to fixed names and back, and that their labels follow the
 * current language.
 */
#include "core/schedule/backupkind.h"

#include "core/translations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Schedule;

TEST(BackupKind, NamesParseBackExactly)
{
    for (auto kind : {BackupKind::Data, BackupKind::WhatsApp, BackupKind::Messages, BackupKind::Apps, BackupKind::All})
        EXPECT_EQ(parseBackupKind(backupKindName(kind)), kind);
    EXPECT_EQ(backupKindName(BackupKind::WhatsApp), u"whatsapp"_s);
    // Pins the numeric value: adding a kind before All would shift it.
    EXPECT_EQ(static_cast<int>(BackupKind::All), 4);
    // Matching is exact, so different case or a leading space is refused.
    for (const QString& name : {u"WhatsApp"_s, u"restore"_s, u""_s, u" all"_s})
        EXPECT_FALSE(parseBackupKind(name)) << name.toStdString();
}

TEST(BackupKind, LabelsAreTranslated)
{
    Core::setLanguage(u"it"_s);
    EXPECT_EQ(backupKindLabel(BackupKind::Messages), u"backup di SMS, chiamate e rubrica"_s);
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(backupKindLabel(BackupKind::All), u"full backup"_s);
    // The language outlives this test, so Italian is put back for those that follow.
    Core::setLanguage(u"it"_s);
}
