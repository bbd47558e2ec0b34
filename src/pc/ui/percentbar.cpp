/*
 * Shows a fraction as a bar with a percentage beside it, or a busy bar without text when there is
 * no fraction. The constructor only lays out the two widgets and leaves their state to
 * setFraction().
 */
#include "pc/ui/percentbar.h"

#include "pc/screens/backupcardview.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace Pc::Ui {
namespace {
constexpr int STEPS = 1000;
}

PercentBar::PercentBar(std::optional<double> fraction, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_percent = label(QString(), "percent");
    m_percent->setFixedWidth(44);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = m_percent->font();
    f.setStyleHint(QFont::Monospace);
    m_percent->setFont(f);
    row->addWidget(m_percent);
    setFraction(fraction);
}

void PercentBar::setFraction(std::optional<double> fraction)
{
    if (fraction) {
        m_bar->setRange(0, STEPS);
        // Out-of-range fractions are clamped for the bar: 0.375 gives 375 of 1000 steps, 1.2 gives
        // 1000.
        m_bar->setValue(int(std::clamp(*fraction, 0.0, 1.0) * STEPS));
        m_percent->setText(Screens::percentText(*fraction));
    } else {
        // An empty range switches QProgressBar to its busy animation.
        m_bar->setRange(0, 0);
        m_percent->clear();
    }
    m_percent->setVisible(fraction.has_value());
}

QString PercentBar::percentText() const
{
    // isVisibleTo() also answers correctly while the window itself is not shown yet.
    return m_percent->isVisibleTo(this) ? m_percent->text() : QString();
}

} // namespace Pc::Ui
