#pragma once
// vellmora-tool run as a real process with its own data folder, stdin closed.
#include "tests/support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct ToolRun {
    int status = -1; // -1: it did not end within the minute
    QString out;
    QString err;
};

inline ToolRun runTool(const QString& dataDir, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLMORA_DATA_DIR"), dataDir);
    p.setProcessEnvironment(environment);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(TestSupport::binDir() + QStringLiteral("/vellmora-tool"), args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
