#pragma once
// What the three programs share to explain themselves: the aligned option table of a help
// text, the version line, the pointer to --help after a mistake in the arguments, and the
// language those texts use. Help, version and argument mistakes are answered before any data
// folder is chosen, so they follow the system's language (LANG), never a saved choice.
#include <QList>
#include <QString>
#include <QStringList>

namespace App {

// The exit status of a mistake in the command line, the same in every program.
inline constexpr int EXIT_BAD_ARGUMENTS = 2;

struct HelpRow {
    QString left; // option or command, shown as typed
    QString text; // what it does, already translated
};

// Rows with their texts in one column after the widest left part.
QString helpRows(const QList<HelpRow>& rows);
// "vellmora 1.0.8" and a line feed.
QString versionText(const QString& program);
// The mistake, then where to read how the command line goes.
QString argumentMistake(const QString& program, const QString& message);
// Whether the arguments after the program name ask for help or the version.
bool asksForHelp(const QStringList& args);
bool asksForVersion(const QStringList& args);
// Takes the language of the system's locale for the texts of this run.
void followSystemLanguage();

} // namespace App
