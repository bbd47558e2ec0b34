#pragma once
// The help on creating the 64-digit key in WhatsApp, and the numbered step line it uses.
#include <QString>

class QWidget;

namespace Pc::Ui {

// A small filled circle with the step's number and the text beside it, top-aligned.
QWidget* stepLine(int number, const QString& text);

// Shows the help modally and returns when it is closed.
void showWaKeyHelp(QWidget* parent);

} // namespace Pc::Ui
