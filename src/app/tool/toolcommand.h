#pragma once
// The commands of vellmora-tool. Each command lives in its own file and is listed once in
// toolcommands.cpp; main() dispatches on the first argument.
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace App::Tool {

struct ToolCommand {
    QString name;
    QString (*summary)();                      // one line for the command list, translated
    QCoro::Task<int> (*run)(QStringList args); // the arguments after the name; the exit status
};

const QList<ToolCommand>& toolCommands();

} // namespace App::Tool
