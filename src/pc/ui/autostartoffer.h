#pragma once
// The start at log-on as the user meets it: the switch's label, which names the running
// system, and the question at the first start of the desktop program, which replaces
// switching it on silently.
#include <QString>

#include <functional>

class QWidget;

namespace Pc {
class HomeController;
}

namespace Pc::Ui {

QString autostartLabel();

// Asks once, when the settings record no offer yet: the answer is stored (autostart,
// autostartOffered) and passed to `apply`. Closing the question without answering counts
// as no. Returns the dialog, or null when there is nothing to ask.
QWidget* offerAutostart(HomeController& controller, std::function<void(bool)> apply, QWidget* parent);

} // namespace Pc::Ui
