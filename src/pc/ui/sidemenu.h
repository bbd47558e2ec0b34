#pragma once
// The side menu of the home screen: the header, the six sections and, in the wide layout,
// the sub-entries of "Telefono" and "Impostazioni". Built from the navigation's state.
#include "pc/screens/homenavigation.h"

#include <QWidget>

namespace Pc::Ui {

class SideMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDE_WIDTH = 250;
    static constexpr int NARROW_WIDTH = 88;
    SideMenu(Screens::HomeNavigation& navigation, bool wide, QWidget* parent = nullptr);
    static QString label(Screens::Section section);
    static QString icon(Screens::Section section);
};

} // namespace Pc::Ui
