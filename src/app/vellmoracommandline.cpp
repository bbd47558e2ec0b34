#include "app/vellmoracommandline.h"

#include "app/common/helptext.h"
#include "core/translations.h"
#include "platform/os/display.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace App {
namespace {

const QString PROGRAM = u"vellmora"_s;
constexpr int MAX_PORT = 65535;

void writeTo(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int refuse(const QString& message)
{
    writeTo(stderr, argumentMistake(PROGRAM, message));
    return EXIT_BAD_ARGUMENTS;
}

// The mistake in the flags, if any; Qt's own single-dash options (-platform, -style) pass.
std::optional<QString> flagMistake(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--headless"_s || a == u"--hidden"_s || a == u"--verbose"_s || a == u"--quit"_s
            || !a.startsWith(u"--"_s))
            continue;
        QString port;
        if (a == u"--port"_s) {
            if (i + 1 >= args.size())
                return Core::tr(u"Manca il valore di {a}."_s, a);
            port = args[++i];
        } else if (a.startsWith(u"--port="_s)) {
            port = a.mid(7);
        } else {
            return Core::tr(u"Opzione sconosciuta: {a}"_s, a);
        }
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > MAX_PORT)
            return Core::tr(u"Porta non valida per {a}: {b}"_s, u"--port"_s, port);
    }
    return std::nullopt;
}

} // namespace

QString vellmoraHelp()
{
    return Core::tr(u"Vellmora+ salva i telefoni Android su questo PC attraverso il Wi-Fi di casa, senza cloud."_s)
           + u"\n\n"_s + Core::tr(u"Uso:"_s)
           + u"\n  vellmora [--hidden] [--port N]\n  vellmora --headless [--port N] [--verbose]\n  vellmora --quit\n\n"_s
           + Core::tr(u"Opzioni:"_s) + u'\n'
           + helpRows({
               {u"--hidden"_s, Core::tr(u"parte nell'area di notifica, senza finestra (lo usa l'avvio all'accesso)"_s)},
               {u"--headless"_s,
                Core::tr(u"solo i servizi del PC, senza finestra, per un server; si ferma con Ctrl+C o SIGTERM"_s)},
               {u"--quit"_s,
                Core::tr(u"chiude Vellmora+ aperto con la finestra o nell'area di notifica, come la voce \"Esci\""_s)},
               {u"--port N"_s, Core::tr(u"la porta HTTPS al posto di 53317 (anche la variabile VELLMORA_PORT)"_s)},
               {u"--verbose"_s,
                Core::tr(u"mostra anche le righe del registro sul terminale (il file di registro le ha sempre)"_s)},
               {u"--version"_s, Core::tr(u"mostra la versione ed esce"_s)},
               {u"--help"_s, Core::tr(u"mostra questo aiuto ed esce"_s)},
           });
}

std::optional<int> answerVellmoraCommandLine(const QStringList& args, bool withScreens)
{
    const QStringList flags = args.mid(1);
    // Qt's own "-platform NAME" chooses where the windows go, a display or not.
    const bool canShowWindows = Platform::hasDisplay() || flags.contains(u"-platform"_s);
    if (!asksForHelp(flags) && !asksForVersion(flags) && !flagMistake(args)
        && (!withScreens || flags.contains(u"--quit"_s) || flags.contains(u"--headless"_s) || canShowWindows))
        return std::nullopt;
    followSystemLanguage();
    if (asksForHelp(flags)) {
        writeTo(stdout, vellmoraHelp());
        return 0;
    }
    if (asksForVersion(flags)) {
        writeTo(stdout, versionText(PROGRAM));
        return 0;
    }
    if (const auto mistake = flagMistake(args))
        return refuse(*mistake);

    writeTo(stderr, Core::tr(u"Nessuno schermo disponibile (DISPLAY e WAYLAND_DISPLAY sono vuoti)."_s) + u'\n'
                        + Core::tr(u"Per avviare i servizi del PC senza finestra: {a}"_s, u"vellmora --headless"_s)
                        + u'\n');
    return EXIT_BAD_ARGUMENTS;
}

int refuseWindowWithoutDesktop()
{
    followSystemLanguage();
    writeTo(stderr,
            Core::tr(u"Qui è installato solo il pacchetto vellmora-server, senza la finestra."_s) + u'\n'
                + Core::tr(u"Per la finestra installa il pacchetto vellmora; per i servizi del PC senza finestra: {a}"_s,
                           u"vellmora --headless"_s)
                + u'\n');
    return EXIT_BAD_ARGUMENTS;
}

std::optional<int> answerVellmoraCommandLine(int argc, char** argv, bool withScreens)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return answerVellmoraCommandLine(args, withScreens);
}

} // namespace App
