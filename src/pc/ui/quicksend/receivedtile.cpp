#include "pc/ui/quicksend/receivedtile.h"

#include "pc/screens/quicksendtexts.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::FileKind;

namespace Pc::Ui {
namespace {

// Twice ReceivedTile::SIZE, to match the device pixel ratio of 2 set in preview().
constexpr int DECODE_WIDTH = 264;
constexpr int ICON_SIZE = 48;
constexpr int RADIUS = 12;

// The picture cropped to fill the square, at twice the size for sharp high-DPI drawing.
QPixmap preview(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > DECODE_WIDTH)
        reader.setScaledSize(size.scaled(DECODE_WIDTH, DECODE_WIDTH, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage filled = image.scaled(DECODE_WIDTH, DECODE_WIDTH, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    const QRect crop((filled.width() - DECODE_WIDTH) / 2, (filled.height() - DECODE_WIDTH) / 2, DECODE_WIDTH,
                     DECODE_WIDTH);
    QPixmap rounded(DECODE_WIDTH, DECODE_WIDTH);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, DECODE_WIDTH, DECODE_WIDTH), 2 * RADIUS, 2 * RADIUS);
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), filled.copy(crop));
    painter.end();
    rounded.setDevicePixelRatio(2.0);
    return rounded;
}

} // namespace

ReceivedTile::ReceivedTile(const Core::Transfer::ReceivedFile& file, QWidget* parent)
    : QFrame(parent), m_path(file.path)
{
    setFixedWidth(SIZE);
    setCursor(Qt::PointingHandCursor);
    setToolTip(Screens::receivedTileToolTip(file));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* square = new QLabel;
    square->setFixedSize(SIZE, SIZE);
    square->setAlignment(Qt::AlignCenter);
    const FileKind kind = Screens::fileKindOf(file.name);
    const QPixmap picture = kind == FileKind::Picture ? preview(file.path) : QPixmap();
    if (!picture.isNull()) {
        square->setPixmap(picture);
    } else {
        m_iconName = Screens::fileKindIcon(kind == FileKind::Picture ? FileKind::Other : kind);
        square->setPixmap(Icons::pixmap(m_iconName, ICON_SIZE, Theme::primary()));
        square->setStyleSheet(
            u"background: %1; border-radius: %2px;"_s.arg(Theme::surfaceContainer().name()).arg(RADIUS));
    }
    v->addWidget(square);
    auto* name = label(QString(), "small");
    name->setWordWrap(false);
    name->setText(name->fontMetrics().elidedText(file.name, Qt::ElideRight, SIZE));
    v->addWidget(name);
}

void ReceivedTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tile does not count, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened(m_path);
    QFrame::mouseReleaseEvent(event);
}

} // namespace Pc::Ui
