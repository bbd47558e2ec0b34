/*
 * Draws SVG resources as pixmaps and icons in one flat colour. pixmap(), icon() and tile() build a
 * text key, look it up in a static cache and paint only on a miss; icon() and tile() get their
 * drawings through pixmap(), so those end up cached as well. logo() and appIcon() keep the SVG's
 * own colours and draw afresh on each call.
 */
#include "pc/ui/icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

qreal deviceRatio()
{
    return qApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// Drawn icons by name, size, colour and pixel ratio: every card shows the same few dozen,
// and parsing an SVG costs far more than a look-up. Interface thread only.
template <typename T>
QHash<QString, T>& cacheOf()
{
    static QHash<QString, T> cache;
    return cache;
}

QString keyOf(const QString& name, int size, const QColor& colour)
{
    // An opaque black "home" of 24 at ratio 1.5 gives "home|24|ff000000|1.5"; with the ratio in
    // the key, a changed screen scale leads to a fresh drawing.
    return name + u'|' + QString::number(size) + u'|' + QString::number(colour.rgba(), 16) + u'|'
           + QString::number(deviceRatio());
}

QPixmap render(const QString& name, int size, const QColor& colour)
{
    const qreal ratio = deviceRatio();
    QPixmap pm(QSize(size, size) * ratio);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(u":/icons/"_s + name + u".svg"_s);
    QPainter painter(&pm);
    renderer.render(&painter);
    // SourceIn keeps the alpha already painted and replaces the colour, so only the SVG's shape
    // counts. The ratio is set after this, so fillRect() still works in real pixels and covers the
    // whole pixmap.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pm.rect(), colour);
    painter.end();
    pm.setDevicePixelRatio(ratio);
    return pm;
}

} // namespace

QPixmap Icons::pixmap(const QString& name, int size, const QColor& colour)
{
    auto& cache = cacheOf<QPixmap>();
    const QString key = keyOf(name, size, colour);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QPixmap pm = render(name, size, colour);
    cache.insert(key, pm);
    return pm;
}

QIcon Icons::icon(const QString& name, const QColor& colour, int size)
{
    auto& cache = cacheOf<QIcon>();
    const QString key = keyOf(name, size, colour);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon icon;
    icon.addPixmap(pixmap(name, size, colour), QIcon::Normal);
    icon.addPixmap(pixmap(name, size, QColor(0x9E, 0xA4, 0xAA)), QIcon::Disabled);
    cache.insert(key, icon);
    return icon;
}

QPixmap Icons::tile(const QString& name, const QColor& colour, int size)
{
    auto& cache = cacheOf<QPixmap>();
    // Tiles share the pixmap cache with plain icons; the prefix keeps a tile from being served as
    // the bare icon of the same name, size and colour.
    const QString key = u"tile|"_s + keyOf(name, size, colour);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const qreal ratio = 2.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = colour;
    background.setAlpha(36);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.28, size * 0.28);
    // A tile of 44 holds an icon of 44 * 6 / 11 = 24, placed 10 in from each edge.
    const int inner = size * 6 / 11;
    p.drawPixmap(QRect((size - inner) / 2, (size - inner) / 2, inner, inner), pixmap(name, inner, colour));
    p.end();
    cache.insert(key, pm);
    return pm;
}

QPixmap Icons::logo(int size)
{
    const qreal ratio = deviceRatio();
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
