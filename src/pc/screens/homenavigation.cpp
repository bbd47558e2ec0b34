/*
 * Holds where the user is and derives the page to show from it. The methods change the section,
 * the tab or the sub-page flags and emit changed(); page() then combines those fields with the
 * controller's settings and backup folder, so the answer can change without any navigation.
 * Leaving the settings also starts asynchronous work on the controller, which may outlast this
 * object.
 */
#include "pc/screens/homenavigation.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Screens {

HomeNavigation::HomeNavigation(HomeController& controller, QObject* parent) : QObject(parent), m_controller(controller)
{}

void HomeNavigation::setPhoneTab(int tab)
{
    // Out-of-range tabs go to the nearest end: 5 becomes 2, -1 becomes 0.
    m_phoneTab = std::clamp(tab, 0, 2);
    emit changed();
}

void HomeNavigation::openWhatsAppViewer()
{
    m_whatsappViewerOpen = true;
    emit changed();
}

void HomeNavigation::openProtectedViewer()
{
    m_protectedViewerOpen = true;
    emit changed();
}

void HomeNavigation::openDuplicates()
{
    // Sets a flag and leaves the section alone; page() shows the sub-page when the section and the
    // other conditions fit.
    m_duplicatesOpen = true;
    emit changed();
}

void HomeNavigation::closeSubPage()
{
    m_whatsappViewerOpen = m_protectedViewerOpen = m_duplicatesOpen = false;
    emit changed();
}

void HomeNavigation::jumpToSettings(SettingsSection s)
{
    // Asking twice for the same section would otherwise leave the value as it was. The reset emits
    // settingsJumpChanged() but not changed(), and keeps the current settings section.
    setSettingsJump(std::nullopt);
    setSettingsJump(s);
}

void HomeNavigation::setSettingsJump(std::optional<SettingsSection> jump)
{
    m_settingsJump = jump;
    if (jump)
        m_settingsSection = *jump;
    emit settingsJumpChanged();
    if (jump)
        emit changed();
}

QCoro::Task<> HomeNavigation::goTo(Section s)
{
    if (s != m_section)
        m_phoneTab = 0;
    // Done even when the section stays the same, so choosing the current section again closes its
    // sub-page; the phone tab is kept in that case.
    m_whatsappViewerOpen = m_duplicatesOpen = m_protectedViewerOpen = false;
    // Must be worked out before m_section is overwritten. changed() goes out before the wait, so
    // the new page does not wait for the folders.
    const bool leavingSettings = m_section == Section::Settings && s != Section::Settings;
    m_section = s;
    emit changed();
    if (leavingSettings)
        co_await afterSettings();
}

QCoro::Task<> HomeNavigation::afterSettings()
{
    // Only the controller is used after the first wait: this object may be gone by then.
    QPointer<HomeController> controller(&m_controller);
    // The order matters: the folders are resolved again before old versions are pruned, and the
    // phones are announced last. If resolving fails, both later steps are skipped.
    controller->forgetFolders();
    try {
        co_await controller->destination();
        if (!controller)
            co_return;
        co_await controller->backupDestination();
    } catch (const Core::VellmoraError& e) {
        // The sections that need the folders show their fall-back texts until a later
        // resolution succeeds.
        Core::Log::e(u"Cartelle non risolte dopo le impostazioni"_s, e);
        co_return;
    }
    // The controller may be destroyed during any wait, so the pointer is tested again before its
    // next use.
    if (!controller)
        co_return;
    co_await controller->pruneWhatsApp();
    if (controller)
        controller->onPhonesChanged();
}

PageKind HomeNavigation::page() const
{
    const auto* settings = m_controller.settings();
    const bool anyPhone = settings && !settings->pairedPhones.isEmpty();
    const bool haveBackupDir = m_controller.backupDir().has_value();
    if (m_section == Section::Settings && settings)
        return PageKind::Settings;
    // Needs neither settings nor a backup folder, and comes before the WhatsApp viewer, so it wins
    // when both flags are set.
    if (m_section == Section::WhatsApp && m_protectedViewerOpen)
        return PageKind::ProtectedViewer;
    // When the folder or the phones are missing, the flag stays set and the section's main page
    // shows through the switch below.
    if (m_section == Section::Backup && m_duplicatesOpen && haveBackupDir && anyPhone)
        return PageKind::Duplicates;
    if (m_section == Section::WhatsApp && m_whatsappViewerOpen && haveBackupDir && settings)
        return PageKind::WhatsAppViewer;
    if (m_section == Section::Phone)
        return haveBackupDir && anyPhone ? PageKind::Messages : PageKind::PairFirst;
    switch (m_section) {
    case Section::Backup: return PageKind::Backup;
    case Section::WhatsApp: return PageKind::WhatsApp;
    case Section::QuickSend: return PageKind::QuickSend;
    // Also reached by the settings section while the controller has no settings.
    default: return PageKind::Home;
    }
}

QString HomeNavigation::title(Section s)
{
    switch (s) {
    case Section::Home: return Core::tr(u"Home"_s);
    case Section::Backup: return Core::tr(u"Backup del telefono"_s);
    case Section::WhatsApp: return Core::tr(u"Backup WhatsApp"_s);
    case Section::QuickSend: return Core::tr(u"Invio rapido"_s);
    default: return {};
    }
}

} // namespace Pc::Screens
