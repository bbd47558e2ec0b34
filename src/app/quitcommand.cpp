/*
 * Reads a process number from the desktop program's file, asks that process to stop and polls
 * until it is gone. Nothing to stop counts as success and gives 0; a process still there after the
 * wait gives 1.
 */
#include "app/quitcommand.h"

#include "core/consoleoutput.h"
#include "core/singleinstance.h"
#include "core/translations.h"
#include "platform/os/processowner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace App {

int quitRunningDesktop(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Vellmora+"_s);
    Core::loadLanguage();
    QFile file(Core::desktopPidPath());
    bool ok = false;
    // Unless the file opens and holds a whole number, ok stays false and the test below asks no
    // process to stop.
    const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong(&ok) : 0;
    // A file left by a program that ended badly, or a number now of another process, is no desktop program.
    if (!ok || !Platform::askOwnProcessToStop(pid, u"vellmora"_s)) {
        Core::writeToConsole((Core::tr(u"Vellmora+ non è aperto."_s) + u'\n').toUtf8());
        return 0;
    }
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (Platform::processRuns(pid) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Platform::processRuns(pid)) {
        Core::writeToConsole((Core::tr(u"Vellmora+ non si è chiuso entro 30 secondi."_s) + u'\n').toUtf8());
        return 1;
    }
    return 0;
}

} // namespace App
