/*
 * Folds a body widget in and out under a header that is rebuilt for each state. The header builder
 * receives the open flag and a callback to toggle, which flips the flag, swaps the header, starts
 * the height animation and emits toggled before that animation ends.
 */
#include "pc/ui/expandable.h"

#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace Pc::Ui {
namespace {
constexpr int ANIMATION_MS = 200;
}

Expandable::Expandable(HeaderBuilder header, QWidget* body, bool open, QWidget* parent)
    : QWidget(parent), m_header(std::move(header)), m_body(body), m_open(open)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildHeader();
    m_layout->addWidget(m_body);
    m_body->setVisible(m_open);
}

void Expandable::buildHeader()
{
    QWidget* header = m_header(m_open, [this] { toggle(); });
    if (m_headerWidget) {
        m_layout->replaceWidget(m_headerWidget, header);
        // The click that led here may come from the old header itself, so its deletion waits for
        // the event loop.
        m_headerWidget->deleteLater();
    } else {
        m_layout->addWidget(header);
    }
    m_headerWidget = header;
}

void Expandable::toggle()
{
    m_open = !m_open;
    buildHeader();
    const int full = m_body->sizeHint().height();
    auto* animation = new QPropertyAnimation(m_body, "maximumHeight", this);
    animation->setDuration(ANIMATION_MS);
    animation->setStartValue(m_open ? 0 : full);
    animation->setEndValue(m_open ? full : 0);
    // Opening shows the body before the animation, while closing hides it only at the end, so that
    // both movements are visible.
    if (m_open)
        m_body->setVisible(true);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // The animated limit is lifted so that an open body can grow with its content.
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        m_body->setVisible(m_open);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    emit toggled(m_open);
}

} // namespace Pc::Ui
