// HomeController: what the receiver and discovery ask of the PC's state.
#include "pc/homecontroller.h"

#include "core/async.h"
#include "core/identity/identity.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/pairing.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "pc/phonesettingssync.h"
#include "pc/settings/pcsettings.h"

#include <QDir>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::PairedDevice;

namespace Pc {
namespace {
constexpr int PAIRED_MESSAGE_MS = 4000;
}

void HomeController::onPaired(const DeviceInfo& phone)
{
    rememberOnline(phone, true);
    m_activity.noteHeard(phone.fingerprint);
    emit changed(HomeChange::PairedPhones | HomeChange::OnlinePhones);
    emit shortMessage(Core::tr(u"Telefono \"{a}\" abbinato!"_s, phone.alias), PAIRED_MESSAGE_MS);
    emit showWindowRequested();
}

void HomeController::onPairedAgain(const DeviceInfo& phone)
{
    m_errorMessage = Core::tr(u"Telefono {a} abbinato di nuovo"_s, phone.alias);
    emit changed(HomeChange::Error | HomeChange::PairedPhones);
}

std::optional<Json> HomeController::configFor(const QString& fingerprint, const Token& token, const QUrlQuery& query)
{
    if (!m_phones.pairedPhone(fingerprint, token))
        return std::nullopt;
    m_activity.noteHeard(fingerprint);
    HomeChanges what;
    Core::Schedule::BackupKind kind{};
    const bool hadRequest = m_activity.takePending(fingerprint, &kind);
    if (hadRequest) {
        Core::Log::i(u"Il telefono ha ricevuto la richiesta: "_s + Core::Schedule::backupKindLabel(kind));
        what |= HomeChange::Pending;
    }
    PhoneSettingsSync sync;
    m_phones.changeQuietly(
        [&](Settings::PcSettings& s) {
            sync = syncPhoneSettings(s, fingerprint, query);
            return sync.changed;
        },
        u"configurazione del telefono"_s);
    if (sync.changed)
        what |= HomeChange::Settings;
    if (what)
        emit changed(what);
    Json answer = Json::object();
    answer["schedule"] = settings()->scheduleFor(fingerprint).toJson();
    if (sync.folders)
        answer["folders"] = sync.folders->toJson();
    Json backups = Json::array();
    for (const QString& name : phoneBackups())
        backups.push_back(Core::toStd(name));
    answer["backups"] = backups;
    if (hadRequest)
        answer["request"] = Core::toStd(Core::Schedule::backupKindName(kind));
    answer["stopped"] = m_receiver && m_receiver->stoppedByPc(fingerprint);
    return answer;
}

void HomeController::onActivity(const BackupActivity& activity)
{
    const PhoneActivity::Step step = m_activity.record(activity);
    HomeChanges what = step.what;
    if ((step.endedDone || step.stopped) && settings()) {
        m_phones.changeQuietly(
            [&](Settings::PcSettings& s) {
                s.lastBackup = Json{{"from", Core::toStd(activity.alias)},
                                    {"when", Core::toStd(Core::IsoDateTime::now().toString())},
                                    {"ok", activity.state == BackupState::Done},
                                    {"files", activity.filesSaved},
                                    {"bytes", activity.bytesSaved},
                                    {"skipped", activity.skipped}};
                if (step.endedDone && !activity.fingerprint.isEmpty())
                    recordCompletedBackup(s, activity.fingerprint, m_activity.now());
                return true;
            },
            u"ultimo backup"_s);
        what |= HomeChange::Settings;
    }
    emit changed(what);
    if (step.endedDone)
        Core::runDetached(pruneWhatsApp(), u"Pulizia dei backup WhatsApp"_s);
}

void HomeController::onDevice(const DeviceInfo& device)
{
    if (device.deviceType != u"mobile"_s || !device.address || !settings() || !m_phones.tokenFor(device))
        return;
    if (!m_activity.onlinePhone(device.fingerprint))
        Core::Log::i(u"Trovato telefono "_s + device.alias + u" ("_s + *device.address + u')');
    rememberOnline(device, false);
    m_activity.noteHeard(device.fingerprint);
    emit changed(HomeChange::OnlinePhones);
}

void HomeController::rememberOnline(const DeviceInfo& phone, bool select)
{
    m_activity.rememberOnline(phone);
    m_quickSend.offerTarget(phone, select);
}

void HomeController::onPhonesChanged()
{
    if (settings()) {
        const auto stillPaired = [this](const DeviceInfo& phone) { return m_phones.tokenFor(phone).has_value(); };
        m_activity.forgetUnpaired(stillPaired);
        const auto& target = m_quickSend.sendTarget();
        if (target && !stillPaired(*target)) {
            const QList<DeviceInfo>& online = m_activity.onlinePhones();
            m_quickSend.replaceTarget(online.isEmpty() ? std::nullopt : std::optional<DeviceInfo>(online.first()));
        }
    }
    emit changed(HomeChange::PairedPhones | HomeChange::OnlinePhones);
}

QCoro::Task<std::optional<QString>> HomeController::restoreFolderFor(QString fingerprint, Token token, QString alias)
{
    Q_UNUSED(alias);
    // The phone folder follows the pairing, not the alias in the request: a paired phone
    // must not read another phone's backup by naming it.
    const PairedDevice* phone = m_phones.pairedPhone(fingerprint, token);
    if (!phone)
        co_return std::nullopt;
    const QString folderName = Core::Transfer::safeFolderName(phone->alias);
    if (folderName.isEmpty())
        co_return std::nullopt;
    const QString root = co_await backupDestination();
    co_return QDir(root).filePath(folderName);
}

} // namespace Pc
