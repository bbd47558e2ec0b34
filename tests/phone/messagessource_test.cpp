/*
 * Runs MessagesSource::messagesItems against a desktop host that takes its export from a folder of
 * prepared files. The tests change the clock or the files between calls and look at the names and
 * times of the items.
 */
#include "phone/host/desktophost.h"
#include "phone/messagessource.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phone::MessagesSource;
using TestSupport::writeFile;

namespace {

class MessagesSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config.storage = m_dir.path() + u"/storage"_s;
        m_config.messagesDir = m_dir.path() + u"/prepared"_s;
        writeFile(m_config.messagesDir + u"/sms.json"_s, "[]");
        writeFile(m_config.messagesDir + u"/rubrica.vcf"_s, "BEGIN:VCARD\r\nEND:VCARD\r\n");
    }
    QList<Phone::ScanItem> items(const QDateTime& now)
    {
        // A new host for each call, so what one call passes to the next has to come from outside
        // these objects. waitFor returns after the coroutine has ended, so both locals outlive it.
        Phone::Host::DesktopHost host(m_config, m_dir.path() + u"/support"_s);
        Phone::Host::HostCalls calls(host);
        return QCoro::waitFor(MessagesSource::messagesItems(calls, now));
    }
    QTemporaryDir m_dir;
    Phone::Host::DesktopHostConfig m_config;
};

TEST_F(MessagesSourceTest, AnUnchangedExportKeepsItsNamesAndTimes)
{
    const QDateTime first(QDate(2025, 3, 4), QTime(21, 7, 30));
    const auto one = items(first);
    ASSERT_EQ(one.size(), 2);
    // The folder is named to the minute, with a dot for the colon: 21:07:30 gives 21.07. The
    // item's time keeps the seconds.
    EXPECT_EQ(one[0].relPath, u"Messaggi chiamate rubrica/2025-03-04 21.07/rubrica.vcf"_s);
    EXPECT_EQ(one[0].modified, first);
    const auto two = items(first.addDays(1));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].relPath, one[0].relPath);
    EXPECT_EQ(two[1].modified, first);

    // Changed content starts a new folder, named after the third call's time.
    writeFile(m_config.messagesDir + u"/sms.json"_s, R"([{"date":1}])");
    const auto three = items(first.addDays(2));
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[1].relPath, u"Messaggi chiamate rubrica/2025-03-06 21.07/sms.json"_s);
}

TEST_F(MessagesSourceTest, NoPermissionAsksForNoExport)
{
    m_config.messagesDir.clear();
    EXPECT_TRUE(items(QDateTime::currentDateTime()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + u"/support/messaggi_export"_s));
}

} // namespace
