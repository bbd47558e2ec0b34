/*
 * Keeps the dialog on the stack, so it is destroyed once exec() returns.
 */
#include "pc/ui/qvchatscreens/exportdialog.h"

#include "pc/ui/qvchatscreens/exportdialogwidget.h"

namespace Pc::Ui {

void showExportDialog(QWidget* parent, ExportDialogInputs inputs)
{
    ExportDialog dialog(std::move(inputs), parent);
    dialog.exec();
}

} // namespace Pc::Ui
