#pragma once
// Prepares a problem report: writes the report file to the Desktop, copies a ready message
// to the clipboard and opens a new e-mail to the support address in the user's mail
// program. Nothing is sent by the program itself. Interface thread.
#include "platform/desktop/maillauncher.h"

#include <QString>

#include <optional>

namespace Pc::Report {

// What the form shows when no e-mail could be opened.
struct ReportProblem {
    QString text;
    // The report file when it was written and the text copied, and only the mail program
    // could not be opened: the user sends it by hand. Empty when nothing was prepared.
    QString readyFile;
    bool operator==(const ReportProblem&) const = default;
};

// None when the e-mail was opened.
std::optional<ReportProblem> sendReport(const QString& description, const QString& supportAddress,
                                        Platform::MailLauncher& launcher);

} // namespace Pc::Report
