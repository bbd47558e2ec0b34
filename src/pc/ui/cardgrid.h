#pragma once
// Cards two per row when the available width is at least 520, else one per row; the
// cards of a row share their height, and a lone last card keeps an empty second cell.
#include <QList>
#include <QWidget>

class QGridLayout;

namespace Pc::Ui {

class CardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int TWO_COLUMNS_FROM = 520;
    explicit CardGrid(QList<QWidget*> cards, QWidget* parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int columns);

    QList<QWidget*> m_cards;
    QGridLayout* m_grid;
    int m_columns = 0;
};

} // namespace Pc::Ui
