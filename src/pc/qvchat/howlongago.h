#pragma once
// A short relative age in words ("3 h fa", "1 settimana fa"), through the translation table.
#include <QDateTime>
#include <QString>

namespace Pc::Qvchat {

// Whole units of the duration now - t (a day is 86,400 seconds, not a calendar day);
// "adesso" under a minute and for times ahead of now.
QString howLongAgo(const QDateTime& t, const QDateTime& now = QDateTime::currentDateTime());

} // namespace Pc::Qvchat
