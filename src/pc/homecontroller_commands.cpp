// HomeController: the user's commands to the paired phones.
#include "pc/homecontroller.h"

#include "core/log.h"
#include "core/records/paireddevice.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "pc/phonecommand.h"
#include "pc/settings/pcsettings.h"

using namespace Qt::StringLiterals;
using Core::Records::PairedDevice;
using Core::Schedule::BackupKind;

namespace Pc {
namespace {

constexpr int REQUEST_MESSAGE_MS = 6000;
constexpr int SHORT_MESSAGE_MS = 4000;

// The exception text is read as UTF-8, so accented letters in it reach the log intact.
QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// Tries each paired phone in turn, waiting for one before calling the next. A phone that is
// offline, answers anything but 200 or throws gets the request stored as pending instead, so one
// dead phone does not stop the loop for the others.
QCoro::Task<> HomeController::requestBackup(BackupKind kind)
{
    if (!settings() || !m_pcInfo || settings()->pairedPhones.isEmpty())
        co_return;
    // The controller can be destroyed while a command is awaited. This pointer then turns null,
    // and it has to be tested after the wait, before any member is touched.
    QPointer<HomeController> self(this);
    const QString label = Core::Schedule::backupKindLabel(kind);
    const QList<PairedDevice> phones = settings()->pairedPhones; // the list may change meanwhile
    int started = 0;
    for (const PairedDevice& paired : phones) {
        // The user asks for a backup: an earlier stop of this phone no longer holds, or the
        // receiver would refuse the very backup being asked for.
        if (m_receiver && m_receiver->stoppedByPc(paired.fingerprint)) {
            m_receiver->liftStopFor(paired.fingerprint);
            Core::Log::i(u"Backup di "_s + paired.alias + u" di nuovo ammesso: richiesto dal PC"_s);
        }
        bool accepted = false;
        if (const DeviceInfo* online = m_activity.onlinePhone(paired.fingerprint)) {
            // Copied because onlinePhone returns a pointer, and the record behind it may be
            // replaced or removed while the coroutine is suspended.
            const DeviceInfo target = *online;
            const PhoneCommand command{Core::Schedule::backupKindName(kind), m_pcInfo->toJson(), paired.token};
            try {
                const int status = co_await sendPhoneCommand(target, command, COMMAND_CONNECT_TIMEOUT,
                                                             m_options.commandInactivityLimit);
                // An answer other than 200 is no exception, yet it counts as a refusal: the
                // request goes to the pending ones just as when the phone is silent.
                accepted = status == 200;
                if (accepted)
                    m_activity.noteHeard(paired.fingerprint);
            } catch (const std::exception& e) {
                Core::Log::i(u"Il telefono "_s + paired.alias + u" non risponde subito: "_s + errorText(e));
            }
            // Stands outside the try block so that it covers both the answered and the failed
            // command.
            if (!self)
                co_return;
        }
        if (accepted) {
            // The phone already has this request. A pending one left from an earlier attempt would
            // make it start a second backup, so it is dropped here.
            m_activity.takePending(paired.fingerprint);
            ++started;
        } else {
            // Kept under the fingerprint, so two phones can wait for different kinds of backup.
            m_activity.setPending(paired.fingerprint, kind);
        }
    }
    // With two phones, one accepting and one offline, started is 1: the log says 1 and the user
    // reads that the backup is starting, while the other phone's request stays pending. The "not
    // reachable" text needs started to be 0.
    Core::Log::i(u"Richiesto dal PC: "_s + label + u" (partito subito su "_s + QString::number(started)
                 + u" telefono/i)"_s);
    emit changed(HomeChange::Pending);
    emit shortMessage(
        started > 0
            ? Core::tr(u"Fatto: il {a} sta partendo sul telefono."_s, label)
            : Core::tr(
                u"Il telefono non è raggiungibile adesso: il {a} partirà da solo entro circa 15 minuti, oppure subito se apri Vellmora+ sul telefono."_s,
                label),
        REQUEST_MESSAGE_MS);
}

// Unlike a backup request, nothing is left pending here: a phone that is offline or does not
// answer is passed over, and the user has to ask again.
QCoro::Task<> HomeController::requestRestore()
{
    if (!settings() || !m_pcInfo || settings()->pairedPhones.isEmpty())
        co_return;
    QPointer<HomeController> self(this);
    const QList<PairedDevice> phones = settings()->pairedPhones;
    int answered = 0;
    for (const PairedDevice& paired : phones) {
        const DeviceInfo* online = m_activity.onlinePhone(paired.fingerprint);
        if (!online)
            continue;
        // A copy again, since the online record may change during the wait below.
        const DeviceInfo target = *online;
        const PhoneCommand command{u"restore"_s, m_pcInfo->toJson(), paired.token};
        try {
            const int status = co_await sendPhoneCommand(target, command, COMMAND_CONNECT_TIMEOUT,
                                                         m_options.commandInactivityLimit);
            if (status == 200) {
                ++answered;
                m_activity.noteHeard(paired.fingerprint);
            }
        } catch (const std::exception& e) {
            Core::Log::i(u"Il telefono "_s + paired.alias + u" non risponde: "_s + errorText(e));
        }
        if (!self)
            co_return;
    }
    // One phone answering is enough to clear the error, even if others failed. The error is set
    // when no phone answered, which includes the case where none was online.
    if (answered == 0)
        m_errorMessage = Core::tr(
            u"Il telefono non è raggiungibile: apri Vellmora+ sul telefono e collegalo al Wi-Fi di casa, poi riprova."_s);
    else
        m_errorMessage.reset();
    emit changed(HomeChange::Error);
    if (answered > 0)
        emit shortMessage(
            Core::tr(
                u"Sul telefono si è aperto il ripristino: scegli le cartelle e tocca \"Ripristina i file mancanti\"."_s),
            SHORT_MESSAGE_MS);
}

// A best-effort nudge: offline phones are skipped, the returned status is ignored, and neither
// success nor failure reaches the user. An empty list of phones simply ends the loop at once.
QCoro::Task<> HomeController::notifyPhonesSettingsChanged()
{
    if (!settings() || !m_pcInfo)
        co_return;
    QPointer<HomeController> self(this);
    const QList<PairedDevice> phones = settings()->pairedPhones;
    for (const PairedDevice& paired : phones) {
        const DeviceInfo* online = m_activity.onlinePhone(paired.fingerprint);
        if (!online)
            continue;
        const DeviceInfo target = *online;
        const PhoneCommand command{u"refresh"_s, m_pcInfo->toJson(), paired.token};
        try {
            co_await sendPhoneCommand(target, command, REFRESH_CONNECT_TIMEOUT, m_options.commandInactivityLimit);
        } catch (const std::exception&) {
            // The phone also fetches its configuration on its own schedule.
        }
        if (!self)
            co_return;
    }
}

// Nothing is awaited in this coroutine, so it runs through in one go. That is why it can walk the
// settings' own list without the copy and the QPointer the other commands need.
QCoro::Task<> HomeController::stopBackup()
{
    if (!settings())
        co_return;
    // Without this, a request still waiting for an offline phone would start a backup after the
    // user had asked to stop.
    m_activity.clearPending();
    for (const PairedDevice& paired : settings()->pairedPhones) {
        if (m_receiver)
            m_receiver->stopBackupFrom(paired.fingerprint);
    }
    emit changed(HomeChange::Pending);
    emit shortMessage(Core::tr(u"Backup interrotto. Riprenderà da dove si è fermato al prossimo backup."_s),
                      SHORT_MESSAGE_MS);
}

} // namespace Pc
