/*
 * Checks which launches planMail chooses for a system and a set of installed programs, with their
 * exact arguments and the name shown for the handler. Nothing is started: planMail receives a
 * lookup function and returns a list of launches, which each table row states in full. The encoded
 * texts are written out as constants, so the expected values do not come from the code being
 * tested.
 */
#include "pc/report/mailplan.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Report::MailLaunch;
using Pc::Report::MailMessage;
using Pc::Report::planMail;
using System = Platform::MailLauncher::System;

namespace {

// The texts hold the characters that need care: an apostrophe in both body and path, "&", "+", "è"
// and line breaks. Of the two bodies, the first is for programs that are handed the attachment,
// the second for a mail link, where the user has to attach the file.
const MailMessage MESSAGE{
    u"aiuto@esempio.it"_s,
    u"Vellmora+ 1.0.8 - segnalazione dal PC"_s,
    u"Non parte l'app & basta\n\n(Il registro di Vellmora+ è nel file allegato.)"_s,
    u"Non parte l'app & basta\n\nAllego il file R.txt con il registro di Vellmora+ (è sul Desktop)."_s,
    u"/home/o'neill/Scrivania/R.txt"_s,
};

// "+" must become %2B and a space %20, since some readers of a query take a bare "+" for a space.
const QString SUBJECT_ENCODED = u"Vellmora%2B%201.0.8%20-%20segnalazione%20dal%20PC"_s;
// A bare "&" would end the body and start another field, so it is %26. "è" becomes its two UTF-8
// bytes, %C3%A8.
const QString ATTACHED_ENCODED =
    u"Non%20parte%20l%27app%20%26%20basta%0A%0A%28Il%20registro%20di%20Vellmora%2B%20%C3%A8%20nel%20file%20allegato.%29"_s;
const QString LINK_ENCODED =
    u"Non%20parte%20l%27app%20%26%20basta%0A%0AAllego%20il%20file%20R.txt%20con%20il%20registro%20di%20Vellmora%2B%20%28%C3%A8%20sul%20Desktop%29."_s;
const QString MAILTO = u"mailto:aiuto@esempio.it?subject="_s + SUBJECT_ENCODED + u"&body="_s + LINK_ENCODED;
// Each field stands between single quotes, so an apostrophe inside would end it early. In the body
// it becomes a typographic one, in the attachment's address %27.
const QString THUNDERBIRD_TEXT =
    u"to='aiuto@esempio.it',subject='Vellmora+ 1.0.8 - segnalazione dal PC',body='Non parte l’app & basta\n\n(Il registro di Vellmora+ è nel file allegato.)',attachment='file:///home/o%27neill/Scrivania/R.txt'"_s;

TEST(MailPlan, EachSystemTriesItsMailProgramsInOrder)
{
    const QMap<QString, QString> all{{u"OUTLOOK.EXE"_s, u"C:/Office/OUTLOOK.EXE"_s},
                                     {u"thunderbird.exe"_s, u"C:/Tb/thunderbird.exe"_s},
                                     {u"xdg-email"_s, u"/usr/bin/xdg-email"_s},
                                     {u"thunderbird"_s, u"/usr/bin/thunderbird"_s}};
    // Like the mail link but without "mailto:", and with the body for an attached file, because /a
    // adds the report itself.
    const QString outlookMail = u"aiuto@esempio.it?subject="_s + SUBJECT_ENCODED + u"&body="_s + ATTACHED_ENCODED;
    // Some rows also install a program of the other system, which must be ignored: "windows
    // default" has xdg-email and still falls back to explorer.exe and rundll32.exe.
    const struct {
        const char* name;
        System system;
        QStringList installed;
        QString handler;
        QList<MailLaunch> launches;
    } cases[] = {
        {"windows outlook first",
         System::Windows,
         {u"OUTLOOK.EXE"_s, u"thunderbird.exe"_s},
         u"Outlook"_s,
         {{u"C:/Office/OUTLOOK.EXE"_s, {u"/c"_s, u"ipm.note"_s, u"/m"_s, outlookMail, u"/a"_s, MESSAGE.reportPath}, {}}}},
        {"windows thunderbird",
         System::Windows,
         {u"thunderbird.exe"_s, u"xdg-email"_s},
         u"Thunderbird"_s,
         {{u"C:/Tb/thunderbird.exe"_s, {u"-compose"_s, THUNDERBIRD_TEXT}, {}}}},
        {"windows default",
         System::Windows,
         {u"xdg-email"_s, u"thunderbird"_s},
         u"l'app di posta predefinita"_s,
         {{u"explorer.exe"_s, {u"/select,"_s, MESSAGE.reportPath}, {}},
          {u"rundll32.exe"_s, {u"url.dll,FileProtocolHandler"_s, MAILTO}, {}}}},
        {"linux xdg-email first",
         System::Linux,
         {u"xdg-email"_s, u"thunderbird"_s},
         u"l'app di posta predefinita"_s,
         {{u"/usr/bin/xdg-email"_s,
           {u"--subject"_s, MESSAGE.subject, u"--body"_s, MESSAGE.attachedBody, u"--attach"_s, MESSAGE.reportPath,
            MESSAGE.address},
           {}}}},
        {"linux thunderbird",
         System::Linux,
         {u"thunderbird"_s, u"OUTLOOK.EXE"_s},
         u"Thunderbird"_s,
         {{u"/usr/bin/thunderbird"_s, {u"-compose"_s, THUNDERBIRD_TEXT}, {}}}},
        {"linux mail link",
         System::Linux,
         {},
         u"l'app di posta predefinita"_s,
         {{QString(), {}, QUrl::fromEncoded(MAILTO.toUtf8())}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto find = [&](const QString& exe) -> std::optional<QString> {
            if (c.installed.contains(exe))
                return all.value(exe);
            return std::nullopt;
        };
        const auto plan = planMail(c.system, MESSAGE, find);
        EXPECT_EQ(plan.handlerName, c.handler);
        // An assertion that stops the test, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(plan.launches.size(), c.launches.size());
        for (qsizetype i = 0; i < plan.launches.size(); ++i) {
            EXPECT_EQ(plan.launches[i].program, c.launches[i].program);
            EXPECT_EQ(plan.launches[i].arguments, c.launches[i].arguments);
            // The fully encoded form is compared, so a lost or doubled escape shows up.
            EXPECT_EQ(plan.launches[i].url.toString(QUrl::FullyEncoded), c.launches[i].url.toString(QUrl::FullyEncoded));
        }
    }
}

} // namespace
