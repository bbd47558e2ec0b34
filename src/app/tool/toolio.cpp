#include "app/tool/toolio.h"

#include "core/translations.h"
#include "platform/os/terminal.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace App::Tool {
namespace {
FILE* g_results = stdout;

void writeTo(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushing at once keeps results and errors in the order they were written when both streams
    // reach the same terminal.
    std::fflush(stream);
}
} // namespace

void separateResultsFromLog()
{
    std::fflush(stdout);
    if (FILE* stream = Platform::divertStandardOutput())
        g_results = stream;
}

void printResult(const QString& text)
{
    writeTo(g_results, text.toUtf8());
}

void printJson(const Core::Json& json)
{
    writeTo(g_results, Core::dumpJson(json, 2) + '\n');
}

void printError(const QString& message)
{
    writeTo(stderr, message.toUtf8() + '\n');
}

QString localIso(const QDateTime& dateTime)
{
    return dateTime.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command, const QStringList& args,
                                  qsizetype positional)
{
    const QCommandLineOption help({u"h"_s, u"help"_s}, Core::tr(u"Mostra questo aiuto."_s));
    parser.addOption(help);
    // The parser takes the first entry for the program's name and skips it; without it the first
    // real argument would be lost.
    if (!parser.parse(QStringList{u"vellmora-tool "_s + command} + args))
        throw ArgumentError(Core::tr(u"Argomenti sbagliati: {a}"_s, parser.errorText()));
    // Help is answered before the arguments are counted, so --help works without any file names.
    if (parser.isSet(help)) {
        // Qt names the program by its path; the command line to type is clearer.
        QString text = parser.helpText();
        text.replace(QCoreApplication::arguments().constFirst(), u"vellmora-tool "_s + command);
        printResult(text);
        return 0;
    }
    if (positional != ANY_POSITIONAL && parser.positionalArguments().size() != positional)
        throw ArgumentError(Core::tr(u"Argomenti sbagliati: {a}"_s,
                                     Core::tr(u"servono {a} nomi di file (--help per l'aiuto)"_s, positional)));
    return std::nullopt;
}

} // namespace App::Tool
