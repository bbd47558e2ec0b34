#pragma once
// The side menu of the home screen: the header, the six sections and, in the wide layout,
// the sub-entries of "Telefono" and "Impostazioni", and the exit entry "Esci" at the bottom.
// Built from the navigation's state.
#include "pc/screens/homenavigation.h"

#include <QWidget>

#include <functional>

namespace Pc::Ui {

class SideMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDE_WIDTH = 272;
    static constexpr int NARROW_WIDTH = 88;
    // `quit`, when set, adds the exit entry at the bottom: the window's own way to end the
    // program, needed where the desktop has no notification area.
    SideMenu(Screens::HomeNavigation& navigation, bool wide, std::function<void()> quit = {}, QWidget* parent = nullptr);
    static QString label(Screens::Section section);
    static QString icon(Screens::Section section);
};

} // namespace Pc::Ui
