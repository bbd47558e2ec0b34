#pragma once
// The home screen's "Telefono" section: the messages viewer fed by the home controller.
// It lives as long as the section is shown; backups, phones, folders, the pending note,
// the language and the side menu's tab reach it in place, so the chosen copy, tab, search
// and scroll position stay.
#include "pc/ui/homecontext.h"
#include "pc/ui/homepage.h"

#include <QWidget>

namespace Pc::Ui {

class MessagesView;

class MessagesViewerPage : public QWidget, public HomePage {
    Q_OBJECT
public:
    explicit MessagesViewerPage(HomeContext& context, QWidget* parent = nullptr);
    Screens::PageKind kind() const override { return Screens::PageKind::Messages; }
    void refresh(HomeChanges what) override;
    MessagesView* view() const { return m_view; }

private:
    HomeContext& m_context;
    MessagesView* m_view = nullptr;
};

} // namespace Pc::Ui
