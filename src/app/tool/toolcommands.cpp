// The one table of vellmora-tool's commands. A new command adds its two functions here.
#include "app/tool/toolcommand.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

QString waDecryptSummary();
QCoro::Task<int> waDecrypt(QStringList args);
QString waChatsSummary();
QCoro::Task<int> waChats(QStringList args);
QString waMessagesSummary();
QCoro::Task<int> waMessages(QStringList args);
QString sendSummary();
QCoro::Task<int> send(QStringList args);
QString noteSummary();
QCoro::Task<int> note(QStringList args);
QString discoverSummary();
QCoro::Task<int> discover(QStringList args);

const QList<ToolCommand>& toolCommands()
{
    static const QList<ToolCommand> commands{
        {u"wa-decrypt"_s, &waDecryptSummary, &waDecrypt},
        {u"wa-chats"_s, &waChatsSummary, &waChats},
        {u"wa-messages"_s, &waMessagesSummary, &waMessages},
        {u"send"_s, &sendSummary, &send},
        {u"note"_s, &noteSummary, &note},
        {u"discover"_s, &discoverSummary, &discover},
    };
    return commands;
}

} // namespace App::Tool
