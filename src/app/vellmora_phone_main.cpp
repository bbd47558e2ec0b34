// vellmora-phone: the phone's backup engine on a computer (and a way to back up a Linux
// computer to the PC). Results and the progress line go to standard output, the log to
// logs/vellmora.log in the support folder and to standard error (on a terminal only with
// --verbose).
#include "app/common/helptext.h"
#include "app/phone/phonehelp.h"
#include "app/phone/phoneprogram.h"
#include "app/tool/toolio.h"
#include "core/async.h"
#include "core/consoleoutput.h"
#include "core/http/leaneventloop.h"
#include "core/log.h"
#include "core/translations.h"
#include "platform/os/stopsignals.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> runProgram(PhoneApp::PhoneProgram& program)
{
    const int code = co_await program.run();
    if (code != PhoneApp::SERVING)
        QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    Core::ensureStandardStreams();
    Core::Http::preferLeanEventLoop();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Vellmora+"_s);
    App::Tool::separateResultsFromLog();
    App::followSystemLanguage();
    PhoneApp::CommandLine line = PhoneApp::CommandLine::parse(app.arguments());
    if (const auto answered = PhoneApp::answerWithoutEngine(line))
        return *answered;
    qputenv("VELLMORA_DATA_DIR", line.supportDir.toUtf8()); // the log and language file live there
    // On a terminal the user reads the program's own messages in the chosen language; the
    // log file (and a journal or pipe) keeps every line.
    Core::Log::mirrorUnlessTerminal(line.verbose);
    Core::Log::init();
    Core::loadLanguage();
    PhoneApp::PhoneProgram program(std::move(line));
    Platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &Platform::StopSignals::stopRequested, &app, [&program] { program.stop(); });
    QTimer::singleShot(0, &app, [&program] { Core::runDetached(runProgram(program), u"vellmora-phone"_s); });
    const int code = app.exec();
    Core::Log::flush();
    return code;
}
