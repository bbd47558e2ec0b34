// The PC program. With --headless it runs the PC services without a window.
#include "core/log.h"
#include "core/translations.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vellmora+"));
    Core::Log::init();
    Core::loadLanguage();
    return 0;
}
