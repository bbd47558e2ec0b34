#pragma once
// Where the home screen is: the section of the side menu, the open sub-page, the tab of
// the messages viewer and the settings section, and the choice of the page to show.
// Non-visual; lives beside the home controller on the interface thread and is driven by
// the side menu and the section pages.
#include <QObject>
#include <QCoro/QCoroTask>

#include <optional>

namespace Pc {
class HomeController;
}

namespace Pc::Screens {

enum class Section { Home = 0, Backup = 1, WhatsApp = 2, Phone = 3, QuickSend = 4, Settings = 5 };
inline constexpr int SECTION_COUNT = 6;

// Sections of the settings page, in the order of the side menu.
enum class SettingsSection { Phones = 0, Schedule, WhatsApp, Start, Folders, Language, Assistance };
inline constexpr int SETTINGS_SECTION_COUNT = 7;

// The page that fills the right side.
enum class PageKind {
    Home,
    Backup,
    WhatsApp,
    QuickSend,
    Settings,
    ProtectedViewer,
    Duplicates,
    WhatsAppViewer,
    Messages,
    PairFirst
};

class HomeNavigation : public QObject {
    Q_OBJECT
public:
    explicit HomeNavigation(HomeController& controller, QObject* parent = nullptr);

    Section section() const { return m_section; }
    int phoneTab() const { return m_phoneTab; }
    void setPhoneTab(int tab);
    bool duplicatesOpen() const { return m_duplicatesOpen; }
    void openWhatsAppViewer();
    void openProtectedViewer();
    void openDuplicates();
    void closeSubPage();
    SettingsSection settingsSection() const { return m_settingsSection; }
    std::optional<SettingsSection> settingsJump() const { return m_settingsJump; }
    // The side menu's sub-entry: none first, then the section, so a second click is noticed.
    void jumpToSettings(SettingsSection s);

    QCoro::Task<> goTo(Section s);
    QCoro::Task<> afterSettings();
    PageKind page() const;
    // The page title, translated; empty for the pages that bring their own.
    static QString title(Section s);

signals:
    void changed();
    void settingsJumpChanged();

private:
    void setSettingsJump(std::optional<SettingsSection> jump);

    HomeController& m_controller;
    Section m_section = Section::Home;
    int m_phoneTab = 0;
    bool m_whatsappViewerOpen = false;
    bool m_protectedViewerOpen = false;
    bool m_duplicatesOpen = false;
    SettingsSection m_settingsSection = SettingsSection::Phones;
    std::optional<SettingsSection> m_settingsJump;
};

} // namespace Pc::Screens
