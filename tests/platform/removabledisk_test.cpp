#include "platform/removabledisk.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RemovableDisk, ExternalMountsAreRemovableTheSystemDiskIsNot)
{
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},
        {u"/"_s, false},
        {QDir::homePath() + u"/Backup telefono"_s, false},
        {u"/media/anna/DISCO/Backup"_s, true},
        {u"/run/media/anna/DISCO"_s, true},
        {u"/mnt/usb/Backup"_s, true},
    };
    for (const auto& [path, removable] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Platform::isRemovable(path), removable);
    }
}
