/*
 * Paints a round lamp as a pixmap and shows it beside one line of text. Both constructors build
 * the same row, and setLight is where a state reaches the lamp and the text.
 */
#include "pc/ui/connectionlightwidget.h"

#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Pc::Ui {
namespace {

constexpr int SIDE = 14;

QPixmap lamp(bool green)
{
    QPixmap pm(QSize(SIDE, SIDE) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = green ? Theme::green() : Theme::red();
    QColor halo = colour;
    halo.setAlpha(60);
    p.setPen(QPen(halo, 3));
    p.setBrush(colour);
    // The 3-unit pen straddles the outline, so the inset of 1.5 lets the halo end exactly at the
    // pixmap's edge: 1.5 + 11 + 1.5 = 14.
    p.drawEllipse(QRectF(1.5, 1.5, SIDE - 3, SIDE - 3));
    p.end();
    return pm;
}

} // namespace

ConnectionLightWidget::ConnectionLightWidget(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    m_lamp = new QLabel;
    m_lamp->setFixedSize(SIDE, SIDE);
    row->addWidget(m_lamp, 0, Qt::AlignVCenter);
    m_text = label(QString(), "muted");
    row->addWidget(m_text, 1);
}

ConnectionLightWidget::ConnectionLightWidget(const Screens::ConnectionLight& light, QWidget* parent)
    : ConnectionLightWidget(parent)
{
    setLight(light);
}

void ConnectionLightWidget::setLight(const Screens::ConnectionLight& light)
{
    // m_green starts empty, which differs from both true and false, so the first call paints the
    // lamp even for red; later calls repaint only on a change of colour.
    if (m_green != light.green) {
        m_green = light.green;
        m_lamp->setPixmap(lamp(light.green));
    }
    m_text->setText(light.text);
}

QString ConnectionLightWidget::text() const
{
    return m_text->text();
}

} // namespace Pc::Ui
