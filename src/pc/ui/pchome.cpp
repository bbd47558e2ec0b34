/*
 * Lays out the side menu and the current page, and keeps them in step with controller, navigation
 * and language. Controller changes pass through the coalescer before reaching showPage(), while
 * navigation and language changes redraw the menu and page at once. showPage() either refreshes
 * the live page or replaces it, depending on the kind the navigation reports. Short messages float
 * over both in a label outside the layout.
 */
#include "pc/ui/pchome.h"

#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/changecoalescer.h"
#include "pc/ui/duplicatespage/duplicatespage.h"
#include "pc/ui/homepage.h"
#include "pc/ui/messagesviewer/messagesviewerpage.h"
#include "pc/ui/pcsettingspage.h"
#include "pc/ui/quicksend/quicksendpage.h"
#include "pc/ui/qvchatscreens/protectedviewerpage.h"
#include "pc/ui/sectionpage.h"
#include "pc/ui/sidemenu.h"
#include "pc/ui/whatsappviewer/whatsappviewerpage.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::PageKind;

namespace Pc::Ui {

PcHome::PcHome(HomeController& controller, std::function<void(bool)> applyAutostart, QWidget* parent)
    : QWidget(parent), m_controller(controller),
      m_navigation(controller), m_context{controller, m_navigation, [this](const QString& t) { showMessage(t); },
                                          std::move(applyAutostart)},
      m_changes(new Screens::ChangeCoalescer(Screens::ChangeCoalescer::DEFAULT_INTERVAL, this))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_menu = new QWidget;
    m_row->addWidget(m_menu);
    m_row->addWidget(verticalDivider());
    m_pageArea = new QWidget;
    auto* pageBox = new QVBoxLayout(m_pageArea);
    pageBox->setContentsMargins(0, 0, 0, 0);
    pageBox->setSpacing(0);
    m_row->addWidget(m_pageArea, 1);

    m_message = label(QString(), nullptr, this); // plain text: it may carry a phone's name
    m_message->setStyleSheet(u"background: #2D3135; color: #EEF1F6; border-radius: 8px; padding: 12px 18px;"_s);
    m_message->hide();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    connect(m_messageTimer, &QTimer::timeout, m_message, &QLabel::hide);

    connect(&controller, &HomeController::changed, m_changes, &Screens::ChangeCoalescer::add);
    connect(m_changes, &Screens::ChangeCoalescer::due, this, &PcHome::showPage);
    connect(&controller, &HomeController::shortMessage, this,
            [this](const QString& text, int ms) { showMessage(text, ms); });
    connect(&m_navigation, &Screens::HomeNavigation::changed, this, [this] {
        redrawMenu();
        showPage(HomeChange::Navigation);
    });
    connect(&Core::Language::instance(), &Core::Language::changed, this, [this] {
        redrawMenu();
        showPage(HomeChange::Language);
    });
    // Runs last, when the row, page area and message label that these calls and the pages may use
    // exist.
    redrawMenu();
    showPage(HomeChange::Everything);
}

PcHome::~PcHome() = default;

int PcHome::updates() const
{
    return m_changes->deliveries();
}

void PcHome::redraw()
{
    m_changes->flush();
}

void PcHome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only crossing the limit rebuilds the menu: going from 700 to 719 does nothing, from 719 to
    // 720 does. Before the first drawing m_drawnWide is empty and differs from either value.
    if (m_drawnWide != isWide())
        redrawMenu();
    // Places the message again for the new size and passes the time left, so resizing does not
    // restart the full duration.
    if (m_message->isVisible())
        showMessage(m_message->text(), m_messageTimer->remainingTime());
}

void PcHome::setQuit(std::function<void()> quit)
{
    m_quit = std::move(quit);
    redrawMenu();
}

void PcHome::redrawMenu()
{
    m_drawnWide = isWide();
    auto* menu = new SideMenu(m_navigation, isWide(), m_quit);
    m_row->replaceWidget(m_menu, menu);
    // The old menu may be the sender of the signal that led here, so it is deleted only once
    // control returns to the event loop. Hiding it avoids showing two menus until then.
    m_menu->hide();
    m_menu->deleteLater();
    m_menu = menu;
}

namespace {

// A page and its live side, which are the same object.
struct NewPage {
    QWidget* widget;
    HomePage* live;
};

// Converts to both base types while the concrete page type is still known, so no cast between
// QWidget and HomePage is needed later.
template <typename Page>
NewPage pageOf(Page* page)
{
    return {page, page};
}

NewPage makePage(PageKind kind, HomeContext& context)
{
    switch (kind) {
    case PageKind::Settings: return pageOf(new PcSettingsPage(context));
    case PageKind::WhatsAppViewer: return pageOf(WhatsAppViewerPage::fromContext(context));
    case PageKind::ProtectedViewer:
        // Captures the navigation object itself, not the context it is reached through.
        return pageOf(new ProtectedViewerPage([&nav = context.navigation] { nav.closeSubPage(); }));
    case PageKind::Messages: return pageOf(new MessagesViewerPage(context));
    case PageKind::QuickSend: return pageOf(new QuickSendPage(context));
    case PageKind::Duplicates: return pageOf(new DuplicatesPage(context));
    default: return pageOf(new SectionPage(context, kind));
    }
}

} // namespace

void PcHome::showPage(HomeChanges what)
{
    const PageKind kind = m_navigation.page();
    // The same kind keeps its widget and just hears what changed. A new page gets no refresh,
    // since its constructor reads the current state.
    if (m_livePage && m_livePage->kind() == kind) {
        m_livePage->refresh(what);
        return;
    }
    ++m_pageBuilds;
    auto [page, live] = makePage(kind, m_context);
    auto* box = static_cast<QVBoxLayout*>(m_pageArea->layout());
    if (m_page) {
        box->replaceWidget(m_page, page);
        m_page->hide();
        m_page->deleteLater();
    } else {
        box->addWidget(page);
    }
    // Both pointers change together; a stale m_livePage would send the next refresh to the page
    // being deleted.
    m_page = page;
    m_livePage = live;
}

void PcHome::showMessage(const QString& text, int milliseconds)
{
    m_message->setText(text);
    // At most 560 wide with 24 pixels free on each side, but at least 200: a width of 800 gives
    // 560, 400 gives 352, and 220 gives 200.
    const int w = std::min(560, width() - 48);
    m_message->setFixedWidth(std::max(200, w));
    m_message->adjustSize();
    m_message->move((width() - m_message->width()) / 2, height() - m_message->height() - 24);
    m_message->raise();
    m_message->show();
    // Shows for at least a second, even when a resize passes a shorter remaining time.
    m_messageTimer->start(std::max(1000, milliseconds));
}

} // namespace Pc::Ui
