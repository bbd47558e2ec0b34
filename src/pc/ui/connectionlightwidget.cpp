#include "pc/ui/connectionlightwidget.h"

#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Pc::Ui {

ConnectionLightWidget::ConnectionLightWidget(const Screens::ConnectionLight& light, QWidget* parent)
    : QWidget(parent), m_green(light.green)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    constexpr int SIDE = 14;
    QPixmap lamp(QSize(SIDE, SIDE) * 2);
    lamp.setDevicePixelRatio(2);
    lamp.fill(Qt::transparent);
    QPainter p(&lamp);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = light.green ? Theme::green() : Theme::red();
    QColor halo = colour;
    halo.setAlpha(60);
    p.setPen(QPen(halo, 3));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, SIDE - 3, SIDE - 3));
    p.end();
    auto* lampLabel = new QLabel;
    lampLabel->setPixmap(lamp);
    lampLabel->setFixedSize(SIDE, SIDE);
    row->addWidget(lampLabel, 0, Qt::AlignVCenter);
    row->addWidget(label(light.text, "muted"), 1);
}

} // namespace Pc::Ui
