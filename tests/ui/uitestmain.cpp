// Main of the screen tests: a QApplication on the offscreen platform with the program's
// theme, a private data folder and Italian as the starting language.
#include "pc/ui/theme.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellmora-ui-tests"));
    Pc::Ui::Theme::apply(app);
    TestSupport::useTemporaryDataDir();
    return RUN_ALL_TESTS();
}
