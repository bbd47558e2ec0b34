#pragma once
// Which mail program gets the problem report and with what command: on Windows Outlook,
// else Thunderbird, else Explorer showing the file and the mail link; on Linux xdg-email,
// else Thunderbird, else the mail link. Pure: the installed programs come from a lookup.
#include "platform/desktop/maillauncher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pc::Report {

struct MailMessage {
    QString address; // the support address
    QString subject;
    QString attachedBody; // for programs that attach the file
    QString linkBody;     // for the mail link, which cannot attach
    QString reportPath;   // native path of the written report
};

// One step: a program with its arguments, or (program empty) a link to open.
struct MailLaunch {
    QString program;
    QStringList arguments;
    QUrl url;
    bool operator==(const MailLaunch&) const = default;
};

struct MailPlan {
    QString handlerName; // for the log line: "Outlook", "Thunderbird", "l'app di posta predefinita"
    QList<MailLaunch> launches;
};

using ProgramLookup = std::function<std::optional<QString>(const QString& exe)>;

MailPlan planMail(Platform::MailLauncher::System system, const MailMessage& message, const ProgramLookup& find);

// Thunderbird's -compose text: to='…',subject='…',body='…',attachment='…'.
QString thunderbirdCompose(const MailMessage& message);
// mailto:address?subject=…&body=… with the link body.
QUrl mailtoLink(const MailMessage& message);

} // namespace Pc::Report
