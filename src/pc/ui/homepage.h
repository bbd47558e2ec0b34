#pragma once
// A page of the home screen's right side that follows the controller in place. The window
// keeps a page for as long as its kind is the one to show and hands it every change; the
// page updates the parts that show those aspects and keeps what the user set (expanded
// rows, scroll position, focus, typed text, a viewer's own state). Section pages, the
// settings page and the viewers implement it.
#include "pc/homechanges.h"
#include "pc/screens/homenavigation.h"

namespace Pc::Ui {

class HomePage {
public:
    virtual ~HomePage() = default;
    virtual Screens::PageKind kind() const = 0;
    // Brings the page up to date after the changes `what`; never rebuilds what the user holds
    // unless its data is gone.
    virtual void refresh(HomeChanges what) = 0;
};

} // namespace Pc::Ui
