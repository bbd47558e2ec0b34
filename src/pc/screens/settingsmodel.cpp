#include "pc/screens/settingsmodel.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/records/folderchoice.h"
#include "core/records/paireddevice.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "platform/os/volumeid.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleChanges;
using Core::Schedule::ScheduleConfig;

namespace Pc::Screens {

SettingsModel::SettingsModel(HomeController& controller, ApplyAutostart applyAutostart, QObject* parent)
    : QObject(parent), m_controller(controller), m_applyAutostart(std::move(applyAutostart))
{
}

void SettingsModel::selectPhone(const QString& fingerprint)
{
    m_selectedPhone = fingerprint;
    emit changed();
}

const Core::Records::PairedDevice* SettingsModel::selected() const
{
    const auto* settings = m_controller.settings();
    if (!settings || settings->pairedPhones.isEmpty())
        return nullptr;
    for (const auto& phone : settings->pairedPhones) {
        if (m_selectedPhone && phone.fingerprint == *m_selectedPhone)
            return &phone;
    }
    return &settings->pairedPhones.first();
}

ScheduleConfig SettingsModel::schedule() const
{
    const auto* settings = m_controller.settings();
    if (!settings)
        return {};
    const auto* phone = selected();
    return phone ? settings->scheduleFor(phone->fingerprint) : settings->schedule;
}

std::optional<Core::Records::FolderChoice> SettingsModel::folderChoice() const
{
    const auto* phone = selected();
    const auto* settings = m_controller.settings();
    if (!phone || !settings || !settings->phoneFolders.contains(phone->fingerprint))
        return std::nullopt;
    return settings->phoneFolders.value(phone->fingerprint);
}

QList<FolderEntry> SettingsModel::folders() const
{
    return ScheduleEdits::folders(folderChoice());
}

bool SettingsModel::canChangeFolders() const
{
    return folderChoice().has_value();
}

QCoro::Task<> SettingsModel::save()
{
    // Drawn from memory first: a second click must see the first one's change.
    emit changed();
    QPointer<SettingsModel> self(this);
    try {
        co_await m_controller.saveSettings();
    } catch (const std::exception& e) {
        Core::Log::e(u"Salvataggio delle impostazioni non riuscito"_s, e);
        if (self)
            emit saveFailed(Core::tr(u"Non riesco a salvare le impostazioni: la modifica vale finché Vellmora+ resta aperto. Riprova più tardi."_s));
    }
}

QCoro::Task<> SettingsModel::setSchedule(ScheduleConfig config)
{
    auto* settings = m_controller.settings();
    if (!settings)
        co_return;
    const auto* phone = selected();
    QString log = u"Nuova programmazione"_s;
    if (phone) {
        settings->scheduleByPhone.insert(phone->fingerprint, config.touched());
        log += u" per "_s + phone->alias;
    } else {
        settings->schedule = config;
    }
    Core::Log::i(log + u": "_s + config.describe());
    HomeController* controller = &m_controller;
    QPointer<HomeController> alive(controller);
    co_await save();
    if (alive)
        co_await controller->notifyPhonesSettingsChanged();
}

QCoro::Task<> SettingsModel::setFoldersOff(QStringList off)
{
    auto* settings = m_controller.settings();
    const auto choice = folderChoice();
    const auto* phone = selected();
    if (!settings || !choice || !phone)
        co_return;
    Core::Records::FolderChoice next = *choice;
    next.off = off;
    next.u = Core::IsoDateTime::now();
    settings->phoneFolders.insert(phone->fingerprint, next);
    HomeController* controller = &m_controller;
    QPointer<HomeController> alive(controller);
    co_await save();
    if (alive)
        co_await controller->notifyPhonesSettingsChanged();
}

QCoro::Task<> SettingsModel::setKeepDays(int days)
{
    HomeController* controller = &m_controller;
    QPointer<HomeController> alive(controller);
    co_await setSchedule(schedule().copyWith(ScheduleChanges{.waKeepDays = days}));
    // The controller logs a pruning failure; the page does not report it, the new value is
    // already saved. What the pruning removed reaches the screens as a change of the store.
    if (alive)
        co_await controller->pruneWhatsApp();
}

QCoro::Task<> SettingsModel::removePhone(QString fingerprint)
{
    auto* settings = m_controller.settings();
    if (!settings)
        co_return;
    QString alias;
    for (const auto& phone : settings->pairedPhones) {
        if (phone.fingerprint == fingerprint)
            alias = phone.alias;
    }
    settings->pairedPhones.removeIf([&](const auto& p) { return p.fingerprint == fingerprint; });
    HomeController* controller = &m_controller;
    QPointer<HomeController> alive(controller);
    co_await save();
    if (!alive)
        co_return;
    Core::Log::i(u"Telefono "_s + alias + u" tolto dagli abbinati"_s);
    controller->onPhonesChanged();
}

QCoro::Task<> SettingsModel::setAutostart(bool enabled)
{
    if (auto* settings = m_controller.settings()) {
        settings->autostart = enabled;
        settings->autostartOffered = true;
    }
    QPointer<SettingsModel> self(this);
    co_await save();
    if (self && m_applyAutostart)
        m_applyAutostart(enabled);
}

bool SettingsModel::canWriteTo(const QString& folder, QString* error)
{
    QFile probe(QDir(folder).filePath(u".vellmora-prova"_s));
    if (!probe.open(QIODevice::WriteOnly) || probe.write("ok") != 2) {
        if (error)
            *error = probe.errorString();
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

QCoro::Task<std::optional<QString>> SettingsModel::chooseFolder(FolderKind kind, QString path)
{
    QString error;
    if (!canWriteTo(path, &error)) {
        Core::Log::e(u"Cartella non scrivibile: "_s + path, error);
        co_return Core::tr(u"Non riesco a scrivere in questa cartella. Scegline un'altra."_s);
    }
    auto* settings = m_controller.settings();
    if (!settings)
        co_return std::nullopt;
    if (kind == FolderKind::Backup) {
        settings->backupFolder = path;
        settings->backupVolume = Platform::volumeIdOf(path);
        Core::Log::i(u"Nuova cartella dei backup: "_s + path);
    } else {
        settings->receiveFolder = path;
        Core::Log::i(u"Nuova cartella dei file ricevuti: "_s + path);
    }
    co_await save();
    co_return std::nullopt;
}

QCoro::Task<> SettingsModel::resetFolder(FolderKind kind)
{
    auto* settings = m_controller.settings();
    if (!settings)
        co_return;
    if (kind == FolderKind::Backup) {
        settings->backupFolder.reset();
        settings->backupVolume.reset();
    } else
        settings->receiveFolder.reset();
    co_await save();
}

} // namespace Pc::Screens
