/*
 * Builds the help, version and mistake texts as strings and looks for the flags that ask for them;
 * printing and exiting are left to the callers.
 */
#include "app/common/helptext.h"

#include "core/translations.h"
#include "core/version.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace App {

QString helpRows(const QList<HelpRow>& rows)
{
    // With left parts of 4 and 9 characters the width is 9, so both texts start after 2 + 9 + 2 =
    // 13 columns.
    qsizetype width = 0;
    for (const HelpRow& row : rows)
        width = std::max(width, row.left.size());
    QString text;
    for (const HelpRow& row : rows)
        text += u"  "_s + row.left.leftJustified(width + 2) + row.text + u'\n';
    return text;
}

QString versionText(const QString& program)
{
    return program + u' ' + Core::appVersion() + u'\n';
}

QString argumentMistake(const QString& program, const QString& message)
{
    return message + u'\n' + Core::tr(u"Per l'aiuto: {a} --help"_s, program) + u'\n';
}

bool asksForHelp(const QStringList& args)
{
    return args.contains(u"--help"_s) || args.contains(u"-h"_s);
}

bool asksForVersion(const QStringList& args)
{
    return args.contains(u"--version"_s);
}

void followSystemLanguage()
{
    Core::setLanguage(std::nullopt);
}

} // namespace App
