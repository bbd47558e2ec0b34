/*
 * Places the cards in a grid again whenever the width crosses the limit between one and two
 * columns.
 */
#include "pc/ui/cardgrid.h"

#include <QGridLayout>
#include <QResizeEvent>

namespace Pc::Ui {

CardGrid::CardGrid(QList<QWidget*> cards, QWidget* parent) : QWidget(parent), m_cards(std::move(cards))
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(14);
    for (QWidget* card : m_cards)
        card->setParent(this);
    place(2);
}

void CardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(event->size().width() >= TWO_COLUMNS_FROM ? 2 : 1);
}

void CardGrid::place(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Cards are taken out first, so that none keeps its old cell.
    for (QWidget* card : m_cards)
        m_grid->removeWidget(card);
    // Three cards in two columns get the cells (0,0), (0,1) and (1,0).
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    // An unused second column must lose its stretch, or it would still claim half the width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

} // namespace Pc::Ui
