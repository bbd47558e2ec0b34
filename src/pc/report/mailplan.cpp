#include "pc/report/mailplan.h"

using namespace Qt::StringLiterals;

namespace Pc::Report {
namespace {

// Separators are encoded too: "a & b" becomes "a%20%26%20b", so the ampersand cannot start a new
// field.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Thunderbird ends a value at the next apostrophe.
QString typographicApostrophes(QString text)
{
    return text.replace(u'\'', u'’');
}

QString fileAddress(const QString& path)
{
    // A path may hold an apostrophe (a user named O'Neill); encoded, it cannot end the value.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).replace(u"'"_s, u"%27"_s);
}

} // namespace

QString thunderbirdCompose(const MailMessage& message)
{
    return u"to='"_s + message.address + u"',subject='"_s + typographicApostrophes(message.subject) + u"',body='"_s
           + typographicApostrophes(message.attachedBody) + u"',attachment='"_s + fileAddress(message.reportPath)
           + u"'"_s;
}

QUrl mailtoLink(const MailMessage& message)
{
    // One arg() call with all three values fills the markers in a single pass; chained calls would
    // take a "%20" from the encoded subject for a marker. fromEncoded keeps the escapes from being
    // encoded again.
    return QUrl::fromEncoded(u"mailto:%1?subject=%2&body=%3"_s
                                 .arg(message.address, encoded(message.subject), encoded(message.linkBody))
                                 .toUtf8(),
                             QUrl::StrictMode);
}

MailPlan planMail(Platform::MailLauncher::System system, const MailMessage& message, const ProgramLookup& find)
{
    const bool windows = system == Platform::MailLauncher::System::Windows;
    if (windows) {
        if (const auto outlook = find(u"OUTLOOK.EXE"_s)) {
            const QString mail = message.address + u"?subject="_s + encoded(message.subject) + u"&body="_s
                                 + encoded(message.attachedBody);
            return {u"Outlook"_s,
                    {{*outlook, {u"/c"_s, u"ipm.note"_s, u"/m"_s, mail, u"/a"_s, message.reportPath}, {}}}};
        }
    } else if (const auto xdgEmail = find(u"xdg-email"_s)) {
        return {u"l'app di posta predefinita"_s,
                {{*xdgEmail,
                  {u"--subject"_s, message.subject, u"--body"_s, message.attachedBody, u"--attach"_s,
                   message.reportPath, message.address},
                  {}}}};
    }
    if (const auto thunderbird = find(windows ? u"thunderbird.exe"_s : u"thunderbird"_s))
        return {u"Thunderbird"_s, {{*thunderbird, {u"-compose"_s, thunderbirdCompose(message)}, {}}}};
    MailPlan plan{u"l'app di posta predefinita"_s, {}};
    if (windows) {
        plan.launches.append({u"explorer.exe"_s, {u"/select,"_s, message.reportPath}, {}});
        plan.launches.append({u"rundll32.exe"_s,
                              {u"url.dll,FileProtocolHandler"_s, mailtoLink(message).toString(QUrl::FullyEncoded)},
                              {}});
    } else {
        plan.launches.append({QString(), {}, mailtoLink(message)});
    }
    return plan;
}

} // namespace Pc::Report
