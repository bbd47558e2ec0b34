#pragma once
// Prepares a problem report: writes the report file to the Desktop, copies a ready message
// to the clipboard and opens a new e-mail to the support address in the user's mail
// program. Nothing is sent by the program itself. Interface thread.
#include "platform/maillauncher.h"

#include <QString>

#include <optional>

namespace Pc::Report {

// None on success, else the one text to show.
std::optional<QString> sendReport(const QString& description, const QString& supportAddress,
                                  Platform::MailLauncher& launcher);

} // namespace Pc::Report
