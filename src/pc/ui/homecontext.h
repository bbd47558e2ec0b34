#pragma once
// What the pieces of the home screen share: the controller, the navigation and the
// window's passing messages.
#include <functional>

class QString;

namespace Pc {
class HomeController;
}
namespace Pc::Screens {
class HomeNavigation;
class SettingsModel;
} // namespace Pc::Screens

namespace Pc::Ui {

struct HomeContext {
    HomeController& controller;
    Screens::HomeNavigation& navigation;
    std::function<void(const QString&)> showMessage;
    std::function<void(bool)> applyAutostart;
};

} // namespace Pc::Ui
