/*
 * Builds the callbacks through which a file send speaks to the person at the terminal. Notices and
 * the PIN question go to standard error, which leaves standard output to results.
 */
#include "app/tool/terminalprompts.h"

#include "app/tool/toolio.h"
#include "core/translations.h"

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace App::Tool {

Core::Transfer::SendPrompts terminalSendPrompts(const QString& alias)
{
    Core::Transfer::SendPrompts prompts;
    // The alias is captured by value because the callback outlives this function's reference
    // parameter.
    prompts.onWaitingForAccept = [alias](bool waiting) {
        if (waiting)
            printError(Core::tr(u"In attesa che {a} accetti i file…"_s, alias));
    };
    prompts.askPin = [](QString asking, bool wrongBefore) -> QCoro::Task<std::optional<QString>> {
        if (wrongBefore)
            printError(Core::tr(u"Il PIN non è giusto."_s));
        std::fputs(Core::tr(u"{a} chiede un PIN. Scrivilo e premi Invio: "_s, asking).toUtf8().constData(), stderr);
        std::fflush(stderr);
        std::string line;
        // End of input gives no PIN, just as a blank line does below, so a script without one does
        // not wait forever.
        if (!std::getline(std::cin, line)) {
            std::fputc('\n', stderr);
            printError(Core::tr(u"Nessun PIN inserito."_s));
            co_return std::nullopt;
        }
        const QString pin = QString::fromStdString(line).trimmed();
        co_return pin.isEmpty() ? std::nullopt : std::optional(pin);
    };
    return prompts;
}

} // namespace App::Tool
