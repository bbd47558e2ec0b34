#pragma once
// Picks a time of day in 24-hour format; emits timeChosen on confirmation only.
#include <QDialog>

class QTimeEdit;

namespace Pc::Ui {

class TimePickerDialog : public QDialog {
    Q_OBJECT
public:
    TimePickerDialog(const QString& title, int hour, int minute, QWidget* parent = nullptr);
    QTimeEdit* editor() const { return m_edit; }

signals:
    void timeChosen(int hour, int minute);

private:
    QTimeEdit* m_edit;
};

} // namespace Pc::Ui
