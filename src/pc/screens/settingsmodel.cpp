/*
 * Gives the settings page its view of the selected phone and carries its changes to PairedPhones,
 * whose settings are looked up again on each call. A setter starts the matching PairedPhones
 * operation and passes the task to apply, which emits changed, waits for the end and turns an
 * exception into a log entry and saveFailed. QCoro tasks run from the call up to their first wait,
 * so the operation has begun before apply is entered. PairedPhones is held by reference and must
 * outlive the model.
 */
#include "pc/screens/settingsmodel.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/records/folderchoice.h"
#include "core/records/paireddevice.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleChanges;
using Core::Schedule::ScheduleConfig;

namespace Pc::Screens {

SettingsModel::SettingsModel(PairedPhones& phones, ApplyAutostart applyAutostart, QObject* parent)
    : QObject(parent), m_phones(phones), m_applyAutostart(std::move(applyAutostart))
{}

void SettingsModel::selectPhone(const QString& fingerprint)
{
    m_selectedPhone = fingerprint;
    emit changed();
}

// The pointer leads into the settings' own list, so use it before any wait or change of the paired
// phones and copy what is needed later.
const Core::Records::PairedDevice* SettingsModel::selected() const
{
    const auto* settings = m_phones.settings();
    if (!settings || settings->pairedPhones.isEmpty())
        return nullptr;
    for (const auto& phone : settings->pairedPhones) {
        if (m_selectedPhone && phone.fingerprint == *m_selectedPhone)
            return &phone;
    }
    // Reached without a choice or when the chosen phone is no longer paired; m_selectedPhone is
    // left as it is.
    return &settings->pairedPhones.first();
}

ScheduleConfig SettingsModel::schedule() const
{
    const auto* settings = m_phones.settings();
    if (!settings)
        return {};
    const auto* phone = selected();
    // Without a paired phone the general schedule is shown, and storeSchedule then saves with no
    // fingerprint.
    return phone ? settings->scheduleFor(phone->fingerprint) : settings->schedule;
}

std::optional<Core::Records::FolderChoice> SettingsModel::folderChoice() const
{
    const auto* phone = selected();
    const auto* settings = m_phones.settings();
    // A missing entry yields nothing while an entry with empty lists yields a choice, so
    // canChangeFolders can tell them apart.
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

QCoro::Task<> SettingsModel::apply(QCoro::Task<> operation)
{
    // The operation changed the record before its first wait: drawn from memory first, so
    // that a second click sees the first one's change.
    emit changed();
    // The model may be destroyed during the wait; a failure is then logged, but no signal is sent.
    QPointer<SettingsModel> self(this);
    // Standard exceptions stop here, so the callers of apply go on in the same way after a failed
    // save.
    try {
        co_await std::move(operation);
    } catch (const std::exception& e) {
        Core::Log::e(u"Salvataggio delle impostazioni non riuscito"_s, e);
        if (self)
            emit saveFailed(Core::tr(
                u"Non riesco a salvare le impostazioni: la modifica vale finché Vellmora+ resta aperto. Riprova più tardi."_s));
    }
}

QCoro::Task<> SettingsModel::storeSchedule(ScheduleConfig config, SettingsFollowUps also)
{
    if (!m_phones.settings())
        co_return;
    const auto* phone = selected();
    QString log = u"Nuova programmazione"_s;
    std::optional<QString> fingerprint;
    if (phone) {
        fingerprint = phone->fingerprint;
        log += u" per "_s + phone->alias;
    }
    Core::Log::i(log + u": "_s + config.describe());
    QCoro::Task<> storing = m_phones.setSchedule(fingerprint, config, also);
    co_await apply(std::move(storing));
}

QCoro::Task<> SettingsModel::setSchedule(ScheduleConfig config)
{
    return storeSchedule(config, {});
}

QCoro::Task<> SettingsModel::setFoldersOff(QStringList off)
{
    const auto* phone = selected();
    if (!phone || !folderChoice())
        co_return;
    QCoro::Task<> storing = m_phones.setFoldersOff(phone->fingerprint, off);
    co_await apply(std::move(storing));
}

QCoro::Task<> SettingsModel::setKeepDays(int days)
{
    // The pruning logs its own failure; the page does not report it, the new value is
    // already saved. What the pruning removed reaches the screens as a change of the store.
    return storeSchedule(schedule().copyWith(ScheduleChanges{.waKeepDays = days}), SettingsFollowUp::PruneWhatsApp);
}

QCoro::Task<> SettingsModel::removePhone(QString fingerprint)
{
    if (!m_phones.settings())
        co_return;
    // Read before the removal starts and held by value for the log line after the wait, which then
    // needs nothing from the model.
    const QString alias = m_phones.aliasOf(fingerprint).value_or(QString());
    QCoro::Task<> removing = m_phones.removePhone(fingerprint);
    co_await apply(std::move(removing));
    Core::Log::i(u"Telefono "_s + alias + u" tolto dagli abbinati"_s);
}

QCoro::Task<> SettingsModel::setAutostart(bool enabled)
{
    QPointer<SettingsModel> self(this);
    QCoro::Task<> storing = m_phones.setAutostart(enabled);
    co_await apply(std::move(storing));
    // Runs after a failed save as well, since the change still holds while the program is open.
    // The callback may be empty.
    if (self && m_applyAutostart)
        m_applyAutostart(enabled);
}

QCoro::Task<> SettingsModel::setStoreCheckPlan(StoreCheck::StoreCheckPlan plan)
{
    QCoro::Task<> storing = m_phones.setStoreCheckPlan(plan);
    co_await apply(std::move(storing));
}

bool SettingsModel::canWriteTo(const QString& folder, QString* error)
{
    QFile probe(QDir(folder).filePath(u".vellmora-prova"_s));
    // A real write tells more than the permission flags. QFile does not create missing folders, so
    // a path that does not exist fails at open.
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
    if (!m_phones.settings())
        co_return std::nullopt;
    QCoro::Task<> storing = m_phones.setFolder(kind, path);
    if (kind == FolderKind::Backup)
        Core::Log::i(u"Nuova cartella dei backup: "_s + path);
    else
        Core::Log::i(u"Nuova cartella dei file ricevuti: "_s + path);
    // The returned text covers only the write test; a failed save is reported through saveFailed,
    // and this function still returns nothing.
    co_await apply(std::move(storing));
    co_return std::nullopt;
}

QCoro::Task<> SettingsModel::resetFolder(FolderKind kind)
{
    if (!m_phones.settings())
        co_return;
    QCoro::Task<> storing = m_phones.setFolder(kind, std::nullopt);
    co_await apply(std::move(storing));
}

} // namespace Pc::Screens
