#include "platform/autostart.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Autostart, WritesAndRemovesTheXdgEntryThatStartsTheProgramHidden)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = config.filePath(u"autostart/vellmora.desktop"_s);

    Platform::applyAutostart(true);
    ASSERT_TRUE(Platform::isAutostartEnabled());
    const QString text = QString::fromUtf8(TestSupport::readFile(entry));
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    EXPECT_TRUE(text.contains(u"Exec=\""_s + QCoreApplication::applicationFilePath() + u"\" --hidden\n"_s));

    Platform::applyAutostart(false);
    EXPECT_FALSE(Platform::isAutostartEnabled());
    const qint64 mark = TestSupport::logLength();
    Platform::applyAutostart(false);  // already absent
    EXPECT_FALSE(TestSupport::logContains(u"Avvio automatico"_s, mark)) << "switching off twice logs nothing";
    qputenv("XDG_CONFIG_HOME", previous);
}
