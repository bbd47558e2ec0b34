// HomeController: files and notes sent from the PC to a phone (quick send).
#include "pc/homecontroller.h"

#include "core/log.h"
#include "core/transfer/sendcancel.h"
#include "core/transfer/sender.h"
#include "core/translations.h"
#include "pc/screens/quicksendtexts.h"

using namespace Qt::StringLiterals;
using Core::Transfer::SendCancelled;
using Core::Transfer::SendException;

namespace Pc {
namespace {

constexpr int CANCELLED_MESSAGE_MS = 4000;

} // namespace

// Sends one batch at a time: a second call during a transfer returns at once, as it does without
// paths, target or sender. The outcome is left in m_quickSend and m_errorMessage, not returned.
QCoro::Task<> HomeController::send(QStringList paths, PinPrompt askPin)
{
    if (paths.isEmpty() || !m_sendTarget || !m_sender || m_quickSend.sending)
        co_return;
    // When nothing in the selection can be sent, the user gets a reason and the old result line is
    // cleared.
    const QList<Core::Transfer::SendItem> items = Screens::sendableItems(paths);
    if (items.isEmpty()) {
        m_quickSend.result.reset();
        m_errorMessage = Screens::foldersRefusedText();
        emit changed(HomeChange::QuickSend | HomeChange::Error);
        co_return;
    }
    // The batch stays with the phone chosen now, even if m_sendTarget changes while files are
    // going out.
    const DeviceInfo target = *m_sendTarget;
    // Shared by this coroutine and m_quickSend: cancelSend reaches it through the state, while the
    // local copy keeps alive the raw pointer given to the sender.
    auto cancel = std::make_shared<Core::Transfer::SendCancel>();
    m_quickSend = QuickSendState{true, Screens::startingFraction(items), Screens::sendLabel(items), std::nullopt, cancel, std::nullopt};
    m_errorMessage.reset();
    emit changed(HomeChange::QuickSend | HomeChange::Error | HomeChange::OnlinePhones);

    QPointer<HomeController> self(this);
    // The sender may still report after the controller is gone, hence the QPointer in the capture
    // instead of a bare this.
    const auto onProgress = [self](qint64 sent, qint64 total, const QString&) {
        if (!self)
            return;
        const double fraction = Screens::sendFraction(sent, total);
        // Reports too close to the fraction already shown are dropped, which spares a redraw for
        // every piece sent.
        if (!Screens::progressWorthShowing(self->m_quickSend.progress, fraction))
            return;
        self->m_quickSend.progress = fraction;
        emit self->changed(HomeChange::QuickSend);
    };
    Core::Transfer::SendPrompts prompts;
    prompts.askPin = std::move(askPin);
    // The alias is copied into the lambda. True shows whose consent is awaited, false clears it.
    prompts.onWaitingForAccept = [self, alias = target.alias](bool waiting) {
        if (!self)
            return;
        self->m_quickSend.waitingFor = waiting ? std::optional(alias) : std::nullopt;
        emit self->changed(HomeChange::QuickSend);
    };
    std::optional<QString> failure;
    bool cancelled = false;
    // The outcome goes into locals, because after the await the controller may no longer exist. A
    // SendException carries text fit for the user; any other exception is logged and replaced by a
    // general hint.
    try {
        co_await m_sender->sendFiles(target, items, onProgress, cancel.get(), std::move(prompts));
    } catch (const SendCancelled&) {
        cancelled = true;
    } catch (const SendException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        Core::Log::e(u"Invio al telefono non riuscito"_s, error);
        failure = Core::tr(u"L'invio non è riuscito. Controlla che Vellmora+ sia aperto sul telefono e riprova."_s);
    }
    if (!self)
        co_return;
    // A cancelled transfer is the user's own choice, so it gets a brief message and no error.
    if (cancelled)
        emit shortMessage(Core::tr(u"Invio annullato."_s), CANCELLED_MESSAGE_MS);
    else if (failure)
        m_errorMessage = failure;
    else
        m_quickSend.result = Screens::sendResultLine(m_quickSend.label, target.alias);
    // Clears what belongs to the running transfer; label and result stay, so the finished line
    // remains visible.
    m_quickSend.sending = false;
    m_quickSend.waitingFor.reset();
    m_quickSend.progress.reset();
    m_quickSend.cancel.reset();
    emit changed(HomeChange::QuickSend | HomeChange::Error | HomeChange::OnlinePhones);
}

void HomeController::cancelSend()
{
    if (m_quickSend.cancel)
        m_quickSend.cancel->cancel();
}

// Returns the error text for the caller to show, or nullopt on success. Without a chosen target
// the first online phone is used, and m_sendTarget is left as it was.
QCoro::Task<std::optional<QString>> HomeController::sendNote(QString text)
{
    std::optional<DeviceInfo> target = m_sendTarget;
    if (!target && !m_onlinePhones.isEmpty())
        target = m_onlinePhones.first();
    if (!target || !m_sender)
        co_return Core::tr(u"Apri Vellmora+ sul telefono, collegato allo stesso Wi-Fi."_s);
    QPointer<HomeController> self(this);
    std::optional<QString> failure;
    try {
        co_await m_sender->sendNote(*target, text);
    } catch (const SendException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        Core::Log::e(u"Nota non inviata"_s, error);
        failure = Core::tr(u"La nota non è arrivata. Riprova; se succede ancora, riapri Vellmora+ sul telefono."_s);
    }
    // The note enters the list once the phone has taken it. If the controller is gone this is
    // skipped, and the outcome is still returned from the local.
    if (!failure && self)
        addNote(SharedNote{text, true, target->alias, QDateTime::currentDateTime()});
    co_return failure;
}

} // namespace Pc
