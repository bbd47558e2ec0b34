#include "pc/ui/chatthread/daterangedialog.h"

namespace Pc::Ui {

std::optional<DateRange> pickDateRange(QWidget*, const std::optional<DateRange>&)
{
    return std::nullopt;
}

QString fmtChatDate(const QDateTime& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace Pc::Ui
