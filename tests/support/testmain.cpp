// Shared main of the test executables: an application object for Qt's event loop,
// a private data folder, and Italian as the starting language.
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellmora-tests"));
    TestSupport::useTemporaryDataDir();
    return RUN_ALL_TESTS();
}
