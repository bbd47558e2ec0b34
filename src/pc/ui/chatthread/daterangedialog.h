#pragma once
// The period picker: the user clicks a first and a last day on a month calendar.
#include "pc/messages/messagesfilter.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace Pc::Ui {

using Messages::DateRange;

// The answer meaning "all dates": no range.
inline const DateRange allDates{QDate(0, 1, 1), QDate(0, 1, 1)};
inline bool isAllDates(const DateRange& r)
{
    return r.start == allDates.start && r.end == allDates.end;
}

// Opens the dialog modally. Nothing: cancelled (keep the range); allDates: clear the range;
// else the new range, both days included. Without a range the calendar opens on the month
// of `near` when given (the newest message of the chat shown), else on the current month.
std::optional<DateRange> pickDateRange(QWidget* parent, const std::optional<DateRange>& current,
                                       const std::optional<QDate>& near = std::nullopt);

// "05/03/2024 09:07"; screens that need only the date take its first 10 characters.
QString fmtChatDate(const QDateTime& date);
// "05/03/2024": the date part of fmtChatDate.
QString fmtChatDay(const QDate& day);

} // namespace Pc::Ui
