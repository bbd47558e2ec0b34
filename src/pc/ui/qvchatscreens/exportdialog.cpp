#include "pc/ui/qvchatscreens/exportdialog.h"

namespace Pc::Ui {

void showExportDialog(QWidget*, ExportDialogInputs)
{
}

} // namespace Pc::Ui
