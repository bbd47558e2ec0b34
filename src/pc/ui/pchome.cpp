#include "pc/ui/pchome.h"

#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/ui/pcsettingspage.h"
#include "pc/ui/sectionpage.h"
#include "pc/ui/sidemenu.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::PageKind;

namespace Pc::Ui {

PcHome::PcHome(HomeController& controller, std::function<void(bool)> applyAutostart, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_navigation(controller),
      m_context{controller, m_navigation, [this](const QString& t) { showMessage(t); }, std::move(applyAutostart)}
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

    m_message = new QLabel(this);
    m_message->setStyleSheet(u"background: #2D3135; color: #EEF1F6; border-radius: 8px; padding: 12px 18px;"_s);
    m_message->setWordWrap(true);
    m_message->hide();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    connect(m_messageTimer, &QTimer::timeout, m_message, &QLabel::hide);

    connect(&controller, &HomeController::stateChanged, this, [this] { redrawPage(false); });
    connect(&controller, &HomeController::refreshTick, this, [this] { redrawPage(false); });
    connect(&controller, &HomeController::activityChanged, this, [this] { redrawPage(false); });
    connect(&controller, &HomeController::shortMessage, this,
            [this](const QString& text, int ms) { showMessage(text, ms); });
    connect(&m_navigation, &Screens::HomeNavigation::changed, this, [this] {
        redrawMenu();
        redrawPage(false);
    });
    connect(&Core::Language::instance(), &Core::Language::changed, this, &PcHome::redraw);
    redraw();
}

PcHome::~PcHome() = default;

void PcHome::redraw()
{
    redrawMenu();
    redrawPage(true);
}

void PcHome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_drawnWide != isWide())
        redrawMenu();
    if (m_message->isVisible())
        showMessage(m_message->text(), m_messageTimer->remainingTime());
}

void PcHome::redrawMenu()
{
    m_drawnWide = isWide();
    auto* menu = new SideMenu(m_navigation, isWide());
    m_row->replaceWidget(m_menu, menu);
    m_menu->hide();
    m_menu->deleteLater();
    m_menu = menu;
}

void PcHome::redrawPage(bool force)
{
    const PageKind kind = m_navigation.page();
    // The settings page keeps its own state (shown section, chosen phone) while it is shown;
    // it redraws itself from its model and on language changes.
    if (auto* settings = qobject_cast<PcSettingsPage*>(m_page); settings && kind == PageKind::Settings) {
        if (force)
            settings->refresh();
        return;
    }
    int scroll = 0;
    auto* oldSection = qobject_cast<SectionPage*>(m_page);
    if (oldSection && oldSection->kind() == kind)
        scroll = oldSection->verticalScrollBar()->value();
    QWidget* page = nullptr;
    if (kind == PageKind::Settings)
        page = new PcSettingsPage(m_context);
    else
        page = new SectionPage(m_context, kind);
    auto* box = static_cast<QVBoxLayout*>(m_pageArea->layout());
    if (m_page) {
        box->replaceWidget(m_page, page);
        m_page->hide();
        m_page->deleteLater();
    } else {
        box->addWidget(page);
    }
    m_page = page;
    if (auto* section = qobject_cast<SectionPage*>(page); section && scroll > 0) {
        section->widget()->adjustSize();
        section->verticalScrollBar()->setValue(scroll);
    }
}

void PcHome::showMessage(const QString& text, int milliseconds)
{
    m_message->setText(text);
    const int w = std::min(560, width() - 48);
    m_message->setFixedWidth(std::max(200, w));
    m_message->adjustSize();
    m_message->move((width() - m_message->width()) / 2, height() - m_message->height() - 24);
    m_message->raise();
    m_message->show();
    m_messageTimer->start(std::max(1000, milliseconds));
}

} // namespace Pc::Ui
