#pragma once
// The dialog that exports the chats the user ticks as protected chat files, each with its
// report beside it. Opened from the WhatsApp viewer.
#include "pc/ui/chatthread/chatthread.h"
#include "pc/whatsapp/wachat.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace Pc::WhatsApp {
class WaArchive;
}

namespace Pc::Ui {

struct ExportDialogInputs {
    WhatsApp::WaArchive* archive = nullptr; // the viewer's open archive, alive while the dialog is
    QList<WhatsApp::WaChat> chats;          // the archive's full chat list
    MediaLookup mediaFor;                   // the viewer's media look-up
    QString phoneName;
    std::optional<qint64> selectedChat; // the chat selected in the viewer
};

// Shows the dialog modally and returns when it is closed.
void showExportDialog(QWidget* parent, ExportDialogInputs inputs);

} // namespace Pc::Ui
