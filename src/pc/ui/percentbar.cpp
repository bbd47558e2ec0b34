#include "pc/ui/percentbar.h"

#include "pc/screens/backupcardview.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace Pc::Ui {

PercentBar::PercentBar(std::optional<double> fraction, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    if (fraction) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp(*fraction, 0.0, 1.0) * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    if (fraction) {
        m_percent = label(Screens::percentText(*fraction), "percent");
        m_percent->setFixedWidth(44);
        m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = m_percent->font();
        f.setStyleHint(QFont::Monospace);
        m_percent->setFont(f);
        row->addWidget(m_percent);
    }
}

QString PercentBar::percentText() const
{
    return m_percent ? m_percent->text() : QString();
}

} // namespace Pc::Ui
