#pragma once
// Texts that the screens put beside schedules and dated backups: clock times, weekday
// names, dates relative to today and the WhatsApp keep-days choices.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace Core::Schedule {

// Two-digit hour ":" two-digit minute (7:05 -> "07:05").
QString clockLabel(int hour, int minute);
// The translated name of a weekday, 1 = Monday ... 7 = Sunday, lower case.
QString weekdayName(int day);
// "Oggi alle 12:00", "Domani alle …", "Ieri alle …", else "Giovedì 6/3 alle 12:00".
QString describeWhen(const QDateTime& t, const QDate& today = QDate::currentDate());
// 0 "Sempre", 7 "1 settimana", ... 365 "1 anno", else "{a} giorni".
QString describeKeep(int days);

} // namespace Core::Schedule
