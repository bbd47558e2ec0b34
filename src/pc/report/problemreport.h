#pragma once
// The text and file name of a problem report: a fixed Italian header, the user's
// description and the end of the log. Pure functions of their inputs.
#include <QDateTime>
#include <QString>

namespace Pc::Report {

struct ReportFacts {
    QString device;   // "PC " and the host name
    QString system;   // "windows" or "linux", a blank, the system's version
    QString language; // the effective language code
    QDateTime now;    // local time
    QString logPath;  // empty when the log has no file
};

// What an empty description is reported as.
QString describedOrUnwritten(const QString& typed);
// Vellmora-segnalazione-2025-03-05-1804.txt
QString reportFileName(const QDateTime& now);
// Flushing the log first is the caller's part.
QString buildReport(const ReportFacts& facts, const QString& description);

} // namespace Pc::Report
