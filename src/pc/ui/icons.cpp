#include "pc/ui/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QPixmap Icons::pixmap(const QString& name, int size, const QColor& colour)
{
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(u":/icons/"_s + name + u".svg"_s);
    QPainter painter(&pm);
    renderer.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pm.rect(), colour);
    painter.end();
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QIcon Icons::icon(const QString& name, const QColor& colour, int size)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, size, colour), QIcon::Normal);
    icon.addPixmap(pixmap(name, size, QColor(0x9E, 0xA4, 0xAA)), QIcon::Disabled);
    return icon;
}

QPixmap Icons::logo(int size)
{
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(u":/logo.svg"_s);
    QPainter painter(&pm);
    renderer.render(&painter);
    painter.end();
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QIcon Icons::appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(logo(size));
    return icon;
}

} // namespace Pc::Ui
