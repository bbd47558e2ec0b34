#include "core/transfer/backupstore.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

QString safeFolderName(const QString& name)
{
    static const QString forbidden = u"<>:\"/\\|?*"_s;
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = u'_';
    out = out.trimmed();
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    return out;
}

bool isSpecialFolder(const QString& topLevelName)
{
    return topLevelName == WHATSAPP_FOLDER || topLevelName == MESSAGES_FOLDER || topLevelName == APPS_FOLDER ||
           topLevelName == REMOVED_DUPLICATES_FOLDER;
}

QString stampOf(const QDateTime& local) { return local.toString(u"yyyy-MM-dd HH.mm"_s); }

std::optional<QDateTime> parseStamp(const QString& folderName)
{
    static const QRegularExpression re(uR"(^(\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d))"_s);
    const auto m = re.match(folderName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace Core::Transfer
