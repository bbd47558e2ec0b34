/*
 * Runs the period dialog and formats chat dates as day/month/year in a fixed order, whatever the
 * locale, with day, month and time padded to two digits.
 */
#include "pc/ui/chatthread/daterangedialog.h"

#include "pc/ui/chatthread/rangecalendar.h"

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

QString twoDigits(int n)
{
    return u"%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<DateRange> pickDateRange(QWidget* parent, const std::optional<DateRange>& current,
                                       const std::optional<QDate>& near)
{
    RangeCalendar dialog(current, parent, near);
    // The result of exec is not needed: cancelling or closing leaves the answer empty, and both
    // accepting buttons fill it first.
    dialog.exec();
    return dialog.answer();
}

QString fmtChatDay(const QDate& day)
{
    // The year as a plain number, however many digits it has.
    return twoDigits(day.day()) + u'/' + twoDigits(day.month()) + u'/' + QString::number(day.year());
}

QString fmtChatDate(const QDateTime& date)
{
    const QTime t = date.time();
    return fmtChatDay(date.date()) + u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

} // namespace Pc::Ui
