#pragma once
// The section "Invio rapido": the send panel (the phones online, the drop zone, "Aggiungi
// file", the progress and result lines), the notes both ways and the files received from
// the phone. Follows the controller in place; the typed note, the scroll position and the
// focus survive every refresh.
#include "pc/screens/homenavigation.h"
#include "pc/homecontroller.h"
#include "pc/ui/homecontext.h"
#include "pc/ui/homepage.h"
#include "pc/ui/liveparts.h"

#include <QScrollArea>

class QVBoxLayout;

namespace Pc::Ui {

class NotesPanel;
class ReceivedCard;

class QuickSendPage : public QScrollArea, public HomePage {
    Q_OBJECT
public:
    explicit QuickSendPage(HomeContext& context, QWidget* parent = nullptr);
    Screens::PageKind kind() const override { return Screens::PageKind::QuickSend; }
    void refresh(HomeChanges what) override;
    // Lets the user choose files and sends them (the dialog is the system's).
    void pickFiles();
    // How many times the send panel was built, the first time included.
    int sendPanelBuilds() const { return m_sendBuilds; }
    NotesPanel* notesPanel() const { return m_notes; }
    ReceivedCard* receivedCard() const { return m_received; }

private:
    void build();
    // What decides the send panel's cards: settings, pairing, phones online, target, sending.
    QString sendStructure() const;
    void buildSendPanel();
    void addReceived(QVBoxLayout* v);
    // Asks for a phone's PIN in a dialog over this page's window.
    QuickSendService::PinPrompt pinPrompt();

    HomeContext& m_context;
    LiveParts m_live;     // parts outside the send panel
    LiveParts m_sendLive; // parts inside it
    QVBoxLayout* m_sendBox = nullptr;
    QString m_sendStructure;
    int m_sendBuilds = 0;
    NotesPanel* m_notes = nullptr;
    ReceivedCard* m_received = nullptr;
};

} // namespace Pc::Ui
