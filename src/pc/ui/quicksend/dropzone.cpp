/*
 * Turns files dragged onto the widget into a list of local paths and shows the drag with an
 * animated frame. The enter, leave and drop handlers go through setDragOver(), which swaps the
 * text and starts the animation; its values reach paint(), which writes a new style sheet. A drop
 * leads to dropped() only when at least one path is local.
 */
#include "pc/ui/quicksend/dropzone.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int ANIMATION_MS = 150;
constexpr double BORDER_NORMAL = 1.5;
constexpr double BORDER_OVER = 3.0;

// Blends the channels linearly: t = 0 gives `from`, t = 1 gives `to`, and a red going from 0.2 to
// 0.6 is 0.4 at t = 0.5. Alpha is not carried over; the result is opaque.
QColor mixed(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

DropZone::DropZone(QWidget* parent) : QFrame(parent)
{
    // The style sheet in paint() selects by this name, which keeps the border off the labels
    // inside, as a QLabel is a QFrame too.
    setObjectName(u"dropZone"_s);
    setAcceptDrops(true);
    setFixedHeight(HEIGHT);
    auto* v = new QVBoxLayout(this);
    v->addStretch(1);
    v->addWidget(iconLabel(u"download"_s, Theme::primary(), 40), 0, Qt::AlignHCenter);
    m_text = label(Core::tr(u"Trascina qui i file da inviare al telefono"_s), "primaryNote");
    m_text->setAlignment(Qt::AlignCenter);
    v->addWidget(m_text);
    v->addStretch(1);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(ANIMATION_MS);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { paint(v.toDouble()); });
    // No animation has run yet, so the resting look is set directly.
    paint(0);
}

QStringList DropZone::localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // Other URLs, such as a link dragged from a browser, name no local file and are skipped,
        // so the result can be empty.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void DropZone::paint(double over)
{
    // Qt style sheets take whole pixels; 1.5 rounds to 2 at 100 % scaling.
    const int border = qRound(BORDER_NORMAL + (BORDER_OVER - BORDER_NORMAL) * over);
    const QColor background = mixed(Theme::surface(), Theme::primaryContainer(), over);
    setStyleSheet(u"QFrame#dropZone { background: %1; border: %2px dashed %3; border-radius: 16px; }"_s
                      .arg(background.name(), QString::number(border), Theme::primary().name()));
}

void DropZone::setDragOver(bool over)
{
    if (over == m_dragOver)
        return;
    m_dragOver = over;
    m_text->setText(over ? Core::tr(u"Rilascia qui per inviare"_s)
                         : Core::tr(u"Trascina qui i file da inviare al telefono"_s));
    // A turn midway starts from the value now shown: leaving at 0.4 animates from 0.4 to 0,
    // without a jump to 1. It is read before stop(), after which the state is no longer Running.
    const double from = m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble()
                                                                            : (over ? 0.0 : 1.0);
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(over ? 1.0 : 0.0);
    m_animation->start();
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls() || !isEnabled())
        return;
    event->acceptProposedAction();
    setDragOver(true);
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    setDragOver(false);
}

void DropZone::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is taken back here.
    setDragOver(false);
    const QStringList paths = localPaths(event->mimeData()->urls());
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit dropped(paths);
}

} // namespace Pc::Ui
