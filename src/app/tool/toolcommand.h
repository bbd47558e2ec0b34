#pragma once
// The commands of vellmora-tool: one file per command, all listed in one table.
#include <QList>
#include <QString>
#include <QStringList>

namespace App::Tool {

struct ToolCommand {
    QString name;
    QString usage;
    int (*run)(const QStringList& args);  // the process's exit code
};

const QList<ToolCommand>& toolCommands();

int qvchatExport(const QStringList& args);
int qvchatVerify(const QStringList& args);
int qvchatOpen(const QStringList& args);

} // namespace App::Tool
