/*
 * Decides how to react to an instance that already answers on this machine, words the two
 * explanations and carries out the takeover. actionFor reads the owner and window fields of the
 * probe's answer; takeOverFrom asks the process to stop, then repeats the probe until it gets no
 * answer or the time is up.
 */
#include "pc/ui/runninginstance.h"

#include "core/log.h"
#include "core/translations.h"
#include "platform/os/processowner.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

InstanceAction actionFor(const Core::RunningInstance& running, const QString& currentUser)
{
    // The owner is tested first, so another user's instance is explained even when it has a
    // window. An empty owner counts as the current user.
    if (!running.owner.isEmpty() && running.owner != currentUser)
        return InstanceAction::ExplainOtherUser;
    return running.window ? InstanceAction::ShowIt : InstanceAction::TakeOver;
}

QString otherUserText(const Core::RunningInstance& running)
{
    return Core::tr(
        u"Vellmora+ è già in funzione su questo computer per l'utente {a} e riceve lui i backup dei telefoni: ne può funzionare uno solo alla volta. Per usarlo da qui, chiudilo nella sessione di {a} (menu \"Esci\") e riapri Vellmora+."_s,
        running.owner);
}

QString headlessText(const Core::RunningInstance& running)
{
    return Core::tr(
        u"Vellmora+ è già in funzione senza finestra (vellmora --headless, processo {a}) e riceve lui i backup dei telefoni. Fermalo con \"systemctl --user stop vellmora\" (oppure \"kill {a}\"), poi riapri Vellmora+."_s,
        running.pid);
}

QCoro::Task<bool> takeOverFrom(Core::RunningInstance running, int port, std::chrono::milliseconds limit)
{
    // If the request fails there is nothing to wait for, so the caller gets false at once.
    if (!Platform::askOwnProcessToStop(running.pid, u"vellmora"_s)) {
        Core::Log::e(u"Vellmora+ senza finestra non fermato (processo %1)"_s.arg(running.pid));
        co_return false;
    }
    Core::Log::i(
        u"Vellmora+ era in funzione senza finestra (processo %1): l'ho fermato e apro la finestra"_s.arg(running.pid));
    const QDeadlineTimer deadline(limit);
    // The stopping instance closes its listener first and then waits for its requests.
    while (!deadline.hasExpired()) {
        // The limit is tested between rounds, so a probe or pause already begun still finishes and
        // the wait can run slightly past it.
        const auto still = co_await Core::probeRunningInstance(port, {.connect = std::chrono::milliseconds(500),
                                                                      .answer = std::chrono::milliseconds(1000)});
        if (!still)
            co_return true;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(200);
        co_await qCoro(&pause, &QTimer::timeout);
    }
    co_return false;
}

} // namespace Pc::Ui
