/*
 * Lays out the card of one phone and turns a left click on it into chosen(); the check mark is
 * fixed at construction, so a new target needs new cards.
 */
#include "pc/ui/quicksend/phonechoicecard.h"

#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

PhoneChoiceCard::PhoneChoiceCard(const Core::Identity::DeviceInfo& phone, bool chosen, QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* v = dressAsCard(this, chosen ? "primary" : nullptr);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconTile(u"mobile"_s, Theme::primary(), 40));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(phone.alias, "cardTitle")); // plain text: the phone chose it
    texts->addWidget(label(phone.address.value_or(QString()), "small"));
    row->addLayout(texts, 1);
    if (chosen)
        row->addWidget(iconLabel(u"check_circle"_s, Theme::green(), 24));
    v->addLayout(row);
}

void PhoneChoiceCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that took the press also gets the release, even outside its area, so the position
    // is checked: pressing, dragging off the card and letting go chooses nothing.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chosen();
    QFrame::mouseReleaseEvent(event);
}

} // namespace Pc::Ui
