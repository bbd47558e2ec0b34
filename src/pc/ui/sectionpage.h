#pragma once
// The titled pages of the sections Home, Backup, WhatsApp and Invio rapido, and the
// stand-ins for the viewers that other screens provide: a scrolling column at most 820
// wide, centred at the top, with the title, the error banner and the section's content.
// Built afresh from the controller's state at every redraw.
#include "pc/screens/homenavigation.h"
#include "pc/ui/homecontext.h"

#include <QScrollArea>

class QVBoxLayout;

namespace Pc::Ui {

class SectionPage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int MAX_COLUMN_WIDTH = 820;
    SectionPage(HomeContext& context, Screens::PageKind kind, QWidget* parent = nullptr);
    Screens::PageKind kind() const { return m_kind; }

private:
    void buildHome(QVBoxLayout* v);
    void buildBackup(QVBoxLayout* v);
    void buildWhatsApp(QVBoxLayout* v);
    void buildPlaceholder(QVBoxLayout* v);
    QWidget* startCard(int kind);
    QWidget* backupCard();
    void addPendingNote(QVBoxLayout* v);
    QStringList phoneNames() const;
    int stateKey() const;

    HomeContext& m_context;
    Screens::PageKind m_kind;
};

} // namespace Pc::Ui
