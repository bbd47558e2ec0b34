/*
 * Checks that deleting a WhatsApp version succeeds whether or not its folder exists, but writes
 * the deletion to the log only when there was a folder to delete.
 */
#include "pc/screens/whatsappversionlist.h"

#include "core/log.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Screens::WhatsAppVersionList;

namespace {

// The log is flushed first so that lines still waiting to be written are in the text.
QString logText()
{
    Core::Log::flush();
    return QString::fromUtf8(TestSupport::readFile(Core::Log::filePath()));
}

} // namespace

TEST(WhatsAppVersionList, OnlyAFolderThatWasThereIsLoggedAsDeleted)
{
    // The static initialiser runs Log::init once per process, even when the test is repeated.
    static const bool logOpened = [] {
        Core::Log::init();
        return true;
    }();
    (void)logOpened;
    QTemporaryDir root;
    const QString there = RetentionTest::makeVersion(root.path(), u"Pixel 8"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s);
    // Only the path is built; no folder is created for it.
    const QString gone = QDir(root.path()).filePath(u"Pixel 8/Backup WhatsApp/WhatsApp/2025-03-01 09.00"_s);

    EXPECT_TRUE(QCoro::waitFor(WhatsAppVersionList::remove(gone))) << "already gone is not a failure";
    EXPECT_FALSE(logText().contains(u"eliminato dall'utente: "_s + gone));

    EXPECT_TRUE(QCoro::waitFor(WhatsAppVersionList::remove(there)));
    EXPECT_FALSE(QFileInfo::exists(there));
    EXPECT_TRUE(logText().contains(u"Backup WhatsApp eliminato dall'utente: "_s + there));
}
