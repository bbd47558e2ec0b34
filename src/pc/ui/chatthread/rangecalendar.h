#pragma once
// The period picker's dialog: a month calendar on which the user clicks a first and a
// last day. Lives only while open; pickDateRange opens it modally.
#include "pc/ui/chatthread/daterangedialog.h"

#include <QDate>
#include <QDialog>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace Pc::Ui {

class RangeCalendar : public QDialog {
    Q_OBJECT
public:
    // Opens on the month of the range's end; without a range on `near` (the chat's own dates),
    // else on the current month.
    RangeCalendar(const std::optional<DateRange>& current, QWidget* parent = nullptr,
                  const std::optional<QDate>& near = std::nullopt);

    // Valid once the dialog closed: nothing when cancelled, allDates, or the range.
    std::optional<DateRange> answer() const { return m_answer; }

    int year() const { return m_year; }
    int month() const { return m_month; }
    std::optional<QDate> start() const { return m_start; }
    std::optional<QDate> end() const { return m_end; }
    QString status() const;

    // The same as clicking the day's cell, the arrows, or the buttons.
    void tap(const QDate& day);
    void moveYear(int by);
    void moveMonth(int by);
    QPushButton* okButton() const { return m_ok; }
    QPushButton* allDatesButton() const { return m_all; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void rebuild();
    void finishRebuild();

    int m_year;
    int m_month;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    std::optional<DateRange> m_answer;
    QLabel* m_yearLabel;
    QLabel* m_monthLabel;
    QGridLayout* m_grid;
    QLabel* m_status;
    QPushButton* m_all;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

} // namespace Pc::Ui
