/*
 * Keeps the quick-send state and drives the transfers through one Sender, made by start(). send()
 * fills m_state, lets the progress and acceptance callbacks update it while it waits, then clears
 * the running parts and reports the outcome. Notes take a shorter path that leaves m_state alone,
 * and the receiver's notices touch just the receive status, the received files and the error
 * banner. Changes are stored before changed() is emitted, so a listener reads the new values.
 */
#include "pc/quicksendservice.h"

#include "core/log.h"
#include "core/transfer/sendcancel.h"
#include "core/transfer/sender.h"
#include "core/translations.h"
#include "pc/screens/quicksendtexts.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Core::Transfer::SendCancelled;
using Core::Transfer::SendException;

namespace Pc {
namespace {

constexpr int CANCELLED_MESSAGE_MS = 4000;

} // namespace

QuickSendService::QuickSendService(SetError setError, QObject* parent)
    : QObject(parent), m_setError(std::move(setError))
{}

QuickSendService::~QuickSendService() = default;

void QuickSendService::start(const DeviceInfo& pcInfo, TokenFor tokenFor)
{
    m_sender = std::make_unique<Core::Transfer::Sender>(pcInfo, std::move(tokenFor));
}

void QuickSendService::setSendTarget(const DeviceInfo& phone)
{
    if (m_state.sending)
        return;
    m_sendTarget = phone;
    emit changed(HomeChange::OnlinePhones);
}

void QuickSendService::offerTarget(const DeviceInfo& phone, bool select)
{
    // Phones are matched by fingerprint: with A as target, hearing B unselected changes nothing,
    // while hearing A again stores its fresh record.
    if (select || !m_sendTarget || m_sendTarget->fingerprint == phone.fingerprint)
        m_sendTarget = phone;
}

void QuickSendService::replaceTarget(std::optional<DeviceInfo> fallback)
{
    m_sendTarget = std::move(fallback);
}

QCoro::Task<> QuickSendService::send(QStringList paths, PinPrompt askPin)
{
    // The sending flag is set below before the first co_await, so a second call on the event loop
    // cannot slip past this check.
    if (paths.isEmpty() || !m_sendTarget || !m_sender || m_state.sending)
        co_return;
    const QList<Core::Transfer::SendItem> items = Screens::sendableItems(paths);
    if (items.isEmpty()) {
        // The success line of an earlier send would otherwise stand beside the new error.
        m_state.result.reset();
        m_setError(Screens::foldersRefusedText());
        emit changed(HomeChange::QuickSend | HomeChange::Error);
        co_return;
    }
    // A copy, since offerTarget() or replaceTarget() can change m_sendTarget while the send is
    // waiting.
    const DeviceInfo target = *m_sendTarget;
    // Shared between m_state, where cancelSend() finds it, and this coroutine, whose own reference
    // keeps the raw pointer given to sendFiles() valid even if m_state goes first.
    auto cancel = std::make_shared<Core::Transfer::SendCancel>();
    m_state = QuickSendState{true,
                             Screens::startingFraction(items),
                             Screens::sendLabel(items),
                             std::nullopt,
                             cancel,
                             std::nullopt};
    m_setError(std::nullopt);
    emit changed(HomeChange::QuickSend | HomeChange::Error | HomeChange::OnlinePhones);

    // Becomes null if the service is destroyed during the wait. The callbacks and the code after
    // the co_await must test it before they touch a member.
    QPointer<QuickSendService> self(this);
    const auto onProgress = [self](qint64 sent, qint64 total, const QString&) {
        if (!self)
            return;
        const double fraction = Screens::sendFraction(sent, total);
        // The comparison is with the last fraction shown, not the last one received: skipped steps
        // leave m_state.progress as it was, so small advances add up until one is shown.
        if (!Screens::progressWorthShowing(self->m_state.progress, fraction))
            return;
        self->m_state.progress = fraction;
        emit self->changed(HomeChange::QuickSend);
    };
    Core::Transfer::SendPrompts prompts;
    prompts.askPin = std::move(askPin);
    prompts.onWaitingForAccept = [self, alias = target.alias](bool waiting) {
        if (!self)
            return;
        self->m_state.waitingFor = waiting ? std::optional(alias) : std::nullopt;
        emit self->changed(HomeChange::QuickSend);
    };
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        co_await m_sender->sendFiles(target, items, onProgress, cancel.get(), std::move(prompts));
    } catch (const SendCancelled&) {
        // A cancel is no error: it ends in a passing message and leaves the error banner as it is.
        cancelled = true;
    } catch (const SendException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        Core::Log::e(u"Invio al telefono non riuscito"_s, error);
        failure = Core::tr(u"L'invio non è riuscito. Controlla che Vellmora+ sia aperto sul telefono e riprova."_s);
    }
    if (!self)
        co_return;
    if (cancelled)
        emit shortMessage(Core::tr(u"Invio annullato."_s), CANCELLED_MESSAGE_MS);
    else if (failure)
        m_setError(failure);
    else
        m_state.result = Screens::sendResultLine(m_state.label, target.alias);
    // Cleared field by field, because the label and the new result must outlast the send. This
    // comes before changed(), so a listener may start the next send at once.
    m_state.sending = false;
    m_state.waitingFor.reset();
    m_state.progress.reset();
    m_state.cancel.reset();
    emit changed(HomeChange::QuickSend | HomeChange::Error | HomeChange::OnlinePhones);
}

void QuickSendService::cancelSend()
{
    // The pointer is set only during a send, so at other times this does nothing. It just asks:
    // send() resets the state when sendFiles() ends.
    if (m_state.cancel)
        m_state.cancel->cancel();
}

// Does not look at m_state.sending, so a note can go out during a file send. A failure is returned
// to the caller as text and never reaches the error banner.
QCoro::Task<std::optional<QString>> QuickSendService::sendNote(QString text)
{
    // No target means no phone was seen: the first phone seen becomes the target.
    const std::optional<DeviceInfo> target = m_sendTarget;
    if (!target || !m_sender)
        co_return Core::tr(u"Apri Vellmora+ sul telefono, collegato allo stesso Wi-Fi."_s);
    QPointer<QuickSendService> self(this);
    std::optional<QString> failure;
    try {
        co_await m_sender->sendNote(*target, text);
    } catch (const SendException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        Core::Log::e(u"Nota non inviata"_s, error);
        failure = Core::tr(u"La nota non è arrivata. Riprova; se succede ancora, riapri Vellmora+ sul telefono."_s);
    }
    // If the service has gone meanwhile, the note still arrived and none is returned; there is
    // just no list left to add it to.
    if (!failure && self)
        addNote(SharedNote{text, true, target->alias, QDateTime::currentDateTime()});
    co_return failure;
}

void QuickSendService::addNote(SharedNote note)
{
    // The qualifier is needed: the member of the same name hides the free function.
    Pc::addNote(m_notes, std::move(note));
    emit changed(HomeChange::QuickSend);
}

void QuickSendService::onReceiving(const QString& alias, const QString& fileName)
{
    m_receiveStatus = Core::tr(u"Sto ricevendo \"{a}\" da {b}…"_s, fileName, alias);
    m_setError(std::nullopt);
    emit changed(HomeChange::QuickSend | HomeChange::Error);
}

void QuickSendService::onReceived(const Core::Transfer::ReceivedFile& file)
{
    m_receiveStatus.reset();
    m_receivedFiles.prepend(file);
    emit changed(HomeChange::QuickSend);
}

void QuickSendService::onStatus(const QString& message)
{
    // The message takes the place of the receiving line, which would otherwise stay on display.
    m_receiveStatus.reset();
    m_setError(message);
    emit changed(HomeChange::QuickSend | HomeChange::Error);
}

} // namespace Pc
