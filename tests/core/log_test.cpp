#include "core/log.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Log, LineFormatHasLocalTimeLevelAndMessage)
{
    const QString line = Core::Log::formatLine(u"ERRORE"_s, u"uno\ndue"_s);
    static const QRegularExpression re(uR"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.(\d{3}|\d{6}) \[ERRORE\] uno\ndue$)"_s);
    EXPECT_TRUE(re.match(line).hasMatch()) << line.toStdString();
}
