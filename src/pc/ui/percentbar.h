#pragma once
// A progress bar 10 high with rounded ends: indefinite without a fraction, otherwise filled
// to the fraction with ⌊fraction × 100⌋ "%" in bold at its right, in a box 44 wide.
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace Pc::Ui {

class PercentBar : public QWidget {
    Q_OBJECT
public:
    explicit PercentBar(std::optional<double> fraction, QWidget* parent = nullptr);
    void setFraction(std::optional<double> fraction);
    QString percentText() const;

private:
    QProgressBar* m_bar;
    QLabel* m_percent;
};

} // namespace Pc::Ui
