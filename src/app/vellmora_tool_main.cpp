// vellmora-tool COMMAND ARGS...: command-line access to the readers and exports.
// Standard output carries only the command's result (JSON for some), so nothing is logged.
#include "app/tool/toolargs.h"
#include "app/tool/toolcommand.h"
#include "core/translations.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

void printUsage()
{
    App::Tool::printErr(u"usage: vellmora-tool COMMAND ARGS..."_s);
    for (const auto& c : App::Tool::toolCommands())
        App::Tool::printErr(u"  "_s + c.name + u' ' + c.usage);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vellmora-tool"_s);
    Core::loadLanguage();
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = args.takeFirst();
    for (const auto& c : App::Tool::toolCommands()) {
        if (c.name != name)
            continue;
        try {
            return c.run(args);
        } catch (const App::Tool::UsageError& e) {
            App::Tool::printErr(name + u": "_s + QString::fromUtf8(e.what()));
            App::Tool::printErr(u"usage: vellmora-tool "_s + c.name + u' ' + c.usage);
            return 2;
        }
    }
    printUsage();
    return 2;
}
