// vellmora-tool: command-line access to the readers and exports, for users and support.
// Results go to standard output; errors to standard error with exit status 1 (2 for a
// command line the program cannot read).
#include "app/common/helptext.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/translations.h"
#include "pc/sqlite/sqliteerror.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString usage()
{
    QString text = Core::tr(u"Uso: vellmora-tool COMANDO [opzioni]   (vellmora-tool COMANDO --help per i dettagli)"_s)
                   + u"\n\n"_s + Core::tr(u"Comandi:"_s) + u'\n';
    for (const auto& command : App::Tool::toolCommands())
        text += u"  "_s + command.name.leftJustified(14) + command.summary() + u'\n';
    return text;
}

QCoro::Task<void> runCommand(const App::Tool::ToolCommand* command, QStringList args)
{
    int status = 1;
    try {
        status = co_await command->run(args);
    } catch (const App::Tool::ArgumentError& e) {
        App::Tool::printError(App::argumentMistake(u"vellmora-tool "_s + command->name, e.message()).chopped(1));
        status = App::EXIT_BAD_ARGUMENTS;
    } catch (const Pc::Sqlite::SqliteError& e) {
        App::Tool::printError(Core::tr(u"Non riesco a leggere questo backup di WhatsApp."_s) + u" ("_s + e.message()
                              + u')');
    } catch (const Core::VellmoraError& e) {
        App::Tool::printError(e.message());
    } catch (const std::exception& e) {
        App::Tool::printError(QString::fromUtf8(e.what()));
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vellmora-tool"_s);
    App::Tool::separateResultsFromLog();

    const QStringList args = QCoreApplication::arguments().mid(1);
    // Help and the version read no data folder: they follow the system's language.
    if (App::asksForHelp(args) || App::asksForVersion(args) || args.isEmpty())
        App::followSystemLanguage();
    else
        Core::loadLanguage();
    if (args.isEmpty()) {
        App::Tool::printError(usage());
        return App::EXIT_BAD_ARGUMENTS;
    }
    if (args.first() == u"--help"_s || args.first() == u"-h"_s) {
        App::Tool::printResult(usage());
        return 0;
    }
    if (args.first() == u"--version"_s) {
        App::Tool::printResult(App::versionText(u"vellmora-tool"_s));
        return 0;
    }
    const App::Tool::ToolCommand* command = nullptr;
    for (const auto& candidate : App::Tool::toolCommands()) {
        if (candidate.name == args.first())
            command = &candidate;
    }
    if (!command) {
        App::Tool::printError(Core::tr(u"Comando sconosciuto: {a}"_s, args.first()) + u"\n\n"_s + usage());
        return App::EXIT_BAD_ARGUMENTS;
    }
    // Started from the event loop, so that a command finishing at once can still end it.
    std::optional<QCoro::Task<void>> task;
    QTimer::singleShot(0, &app, [&] { task.emplace(runCommand(command, args.mid(1))); });
    return QCoreApplication::exec();
}
