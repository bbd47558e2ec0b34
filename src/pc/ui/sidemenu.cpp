/*
 * Builds the whole menu in the constructor as a snapshot: the navigation's current section, phone
 * tab and settings section decide which entries are highlighted and which sub-entries exist. The
 * class does not listen for navigation changes, so a different selection shows only in a newly
 * constructed menu. Clicks travel the other way, from each button into the navigation object. The
 * handlers keep a plain pointer to that object, so it must outlive the menu.
 */
#include "pc/ui/sidemenu.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::Section;
using Pc::Screens::SettingsSection;

namespace Pc::Ui {
namespace {

QPushButton* entry(const QString& text, const char* kind, bool selected)
{
    auto* b = new QPushButton(text);
    // Both values are dynamic properties, which style sheet selectors can match. They are set
    // once, before the button is shown.
    b->setProperty("menu", QString::fromLatin1(kind));
    b->setProperty("selected", selected);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString settingsLabel(SettingsSection s)
{
    // With no default case, a compiler can warn when a new enumerator lacks a label; a value
    // outside the cases gives an empty string.
    switch (s) {
    case SettingsSection::Phones: return Core::tr(u"Telefoni abbinati"_s);
    case SettingsSection::Schedule: return Core::tr(u"Backup automatico"_s);
    case SettingsSection::WhatsApp: return Core::tr(u"Backup WhatsApp"_s);
    case SettingsSection::Start: return Core::tr(u"Avvio"_s);
    case SettingsSection::Folders: return Core::tr(u"Cartelle"_s);
    case SettingsSection::Language: return Core::tr(u"Lingua"_s);
    case SettingsSection::Assistance: return Core::tr(u"Assistenza"_s);
    }
    return {};
}

} // namespace

QString SideMenu::label(Section section)
{
    switch (section) {
    case Section::Home: return Core::tr(u"Home"_s);
    case Section::Backup: return Core::tr(u"Backup"_s);
    case Section::WhatsApp: return Core::tr(u"WhatsApp"_s);
    case Section::Phone: return Core::tr(u"Telefono"_s);
    case Section::QuickSend: return Core::tr(u"Invio rapido"_s);
    case Section::Settings: return Core::tr(u"Impostazioni"_s);
    }
    return {};
}

QString SideMenu::icon(Section section)
{
    // These are base names: the constructor appends "-fill" for the selected section, so "home"
    // becomes "home-fill" and every name here needs both variants in the icon set.
    switch (section) {
    case Section::Home: return u"home"_s;
    case Section::Backup: return u"backup"_s;
    case Section::WhatsApp: return u"chat"_s;
    case Section::Phone: return u"mobile"_s;
    case Section::QuickSend: return u"send"_s;
    case Section::Settings: return u"settings"_s;
    }
    return {};
}

SideMenu::SideMenu(Screens::HomeNavigation& navigation, bool wide, std::function<void()> quit, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"sideMenu"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(wide ? WIDE_WIDTH : NARROW_WIDTH);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 18, 12, 18);
    v->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* logo = new QLabel;
    logo->setPixmap(Icons::logo(40));
    header->addWidget(logo, 0, wide ? Qt::AlignLeft : Qt::AlignHCenter);
    if (wide)
        header->addWidget(Ui::label(u"Vellmora+"_s, "brand"), 1);
    header->setContentsMargins(wide ? 8 : 0, 0, 0, 0);
    v->addLayout(header);
    v->addSpacing(18);

    auto* nav = &navigation;
    for (int i = 0; i < Screens::SECTION_COUNT; ++i) {
        // The cast relies on the enumerators running without gaps from 0 to SECTION_COUNT - 1;
        // their numeric order is also the order on screen.
        const auto section = Section(i);
        const bool selected = navigation.section() == section;
        const QString iconName = icon(section) + (selected ? u"-fill"_s : QString());
        const QColor colour = selected ? Theme::onPrimaryContainer() : Theme::onSurfaceVariant();
        // The narrow layout passes an empty text, so there the tooltip set below is what names the
        // section.
        QPushButton* b = wide ? entry(label(section), "entry", selected) : entry({}, "icon", selected);
        b->setIcon(Icons::icon(iconName, colour, 24));
        b->setIconSize(QSize(24, 24));
        if (!wide)
            b->setToolTip(label(section));
        // The section is captured by value because the loop variable is gone by the time of a
        // click. The result of goTo goes to runDetached, so the handler does not wait for the
        // navigation to finish.
        connect(b, &QPushButton::clicked, this,
                [nav, section] { Core::runDetached(nav->goTo(section), u"Navigazione"_s); });
        v->addWidget(b);
        // Only the selected section unfolds, and only in the wide layout.
        if (!wide || !selected)
            continue;
        if (section == Section::Phone) {
            const QString tabs[] = {Core::tr(u"Messaggi"_s), Core::tr(u"Chiamate"_s), Core::tr(u"Rubrica"_s)};
            // The array position is the tab number given to setPhoneTab: 0 for "Messaggi", 1 for
            // "Chiamate", 2 for "Rubrica". Reordering the texts alone would make entries open the
            // wrong tab.
            for (int tab = 0; tab < 3; ++tab) {
                auto* sub = entry(tabs[tab], "sub", navigation.phoneTab() == tab);
                connect(sub, &QPushButton::clicked, this, [nav, tab] { nav->setPhoneTab(tab); });
                v->addWidget(sub);
            }
        } else if (section == Section::Settings) {
            for (int s = 0; s < Screens::SETTINGS_SECTION_COUNT; ++s) {
                const auto which = SettingsSection(s);
                auto* sub = entry(settingsLabel(which), "sub", navigation.settingsSection() == which);
                connect(sub, &QPushButton::clicked, this, [nav, which] { nav->jumpToSettings(which); });
                v->addWidget(sub);
            }
        }
    }
    v->addStretch(1);
    // An empty std::function tests false, and calling one would throw, so the entry is created
    // only when there is something to call.
    if (quit) {
        const QString text = Core::tr(u"Esci"_s);
        QPushButton* b = wide ? entry(text, "entry", false) : entry({}, "icon", false);
        b->setObjectName(u"quitEntry"_s);
        b->setIcon(Icons::icon(u"close"_s, Theme::onSurfaceVariant(), 24));
        b->setIconSize(QSize(24, 24));
        // Set in both layouts, unlike the section tooltips, because it tells the consequence of
        // quitting and not just the name.
        b->setToolTip(Core::tr(u"Chiudi Vellmora+: i telefoni non potranno fare il backup finché non lo riapri."_s));
        connect(b, &QPushButton::clicked, this, [quit] { quit(); });
        v->addWidget(b);
    }
}

} // namespace Pc::Ui
