/*
 * Switches autostart on and off and reads back the desktop entry in the user's config folder,
 * which the fixture redirects along with the data folders. One test has no installed entry and
 * expects a generated one; the other supplies an installed entry and expects the same bytes.
 */
#include "platform/desktop/autostart.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Points the user's config and the data folders (where an installation's entry would be)
// into temporary folders for one test.
class Autostart : public ::testing::Test {
protected:
    // The old values are read before the new ones are set, in the order of VARIABLES, since
    // TearDown pairs the two lists by index.
    void SetUp() override
    {
        for (const char* name : VARIABLES)
            m_previous.append(qgetenv(name));
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        qputenv("XDG_DATA_DIRS", m_dataDirs.path().toUtf8());
    }
    // qgetenv gives an empty value for an unset variable, so such a variable comes back empty,
    // which the XDG base directory rules treat like unset.
    void TearDown() override
    {
        for (qsizetype i = 0; i < m_previous.size(); ++i)
            qputenv(VARIABLES[i], m_previous[i]);
    }
    QString entry() const { return m_config.filePath(u"autostart/vellmora.desktop"_s); }

    static constexpr const char* VARIABLES[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    QList<QByteArray> m_previous;
    QTemporaryDir m_config, m_dataHome, m_dataDirs;
};

TEST_F(Autostart, WritesAndRemovesTheXdgEntryThatStartsTheProgramHidden)
{
    Platform::applyAutostart(true);
    ASSERT_TRUE(Platform::isAutostartEnabled());
    const QString text = QString::fromUtf8(TestSupport::readFile(entry()));
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    EXPECT_TRUE(text.contains(u"Exec=\""_s + QCoreApplication::applicationFilePath() + u"\" --hidden\n"_s));
    // The newline in front ties the match to the start of a line.
    EXPECT_TRUE(text.contains(u"\nTryExec="_s + QCoreApplication::applicationFilePath() + u'\n'))
        << "an entry left after the program's removal must not start anything";

    Platform::applyAutostart(false);
    EXPECT_FALSE(Platform::isAutostartEnabled());
    // The mark limits the search to what the second switch-off logs.
    const qint64 mark = TestSupport::logLength();
    Platform::applyAutostart(false); // already absent
    EXPECT_FALSE(TestSupport::logContains(u"Avvio automatico"_s, mark)) << "switching off twice logs nothing";
}

TEST_F(Autostart, NamesTheInstalledProgramWhenThereIsOne)
{
    const QByteArray installed = "[Desktop Entry]\nType=Application\nName=Vellmora+\n"
                                 "Exec=\"/opt/vellmora/bin/vellmora\" --hidden\nIcon=vellmora\n";
    // This entry names a program other than the test's own, which shows that the command comes
    // from the installation.
    TestSupport::writeFile(m_dataDirs.filePath(u"vellmora/autostart/vellmora.desktop"_s), installed);

    Platform::applyAutostart(true);
    EXPECT_EQ(TestSupport::readFile(entry()), installed);
    EXPECT_EQ(Platform::autostartCommand(), u"\"/opt/vellmora/bin/vellmora\" --hidden"_s);
    Platform::applyAutostart(false);
}

} // namespace
