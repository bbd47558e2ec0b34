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
QString qvchatExportSummary();
QCoro::Task<int> qvchatExport(QStringList args);
QString qvchatVerifySummary();
QCoro::Task<int> qvchatVerify(QStringList args);
QString qvchatOpenSummary();
QCoro::Task<int> qvchatOpen(QStringList args);
QString sendSummary();
QCoro::Task<int> send(QStringList args);
QString noteSummary();
QCoro::Task<int> note(QStringList args);
QString discoverSummary();
QCoro::Task<int> discover(QStringList args);
QString dupesSummary();
QCoro::Task<int> dupes(QStringList args);
QString verifyStoreSummary();
QCoro::Task<int> verifyStore(QStringList args);
QString pairLinkSummary();
QCoro::Task<int> pairLink(QStringList args);
QString phonesSummary();
QCoro::Task<int> phones(QStringList args);
QString unpairSummary();
QCoro::Task<int> unpair(QStringList args);
QString backupFolderSummary();
QCoro::Task<int> backupFolder(QStringList args);
QString scheduleSummary();
QCoro::Task<int> schedule(QStringList args);

const QList<ToolCommand>& toolCommands()
{
    static const QList<ToolCommand> commands{
        {u"wa-decrypt"_s, &waDecryptSummary, &waDecrypt},
        {u"wa-chats"_s, &waChatsSummary, &waChats},
        {u"wa-messages"_s, &waMessagesSummary, &waMessages},
        {u"qvchat-export"_s, &qvchatExportSummary, &qvchatExport},
        {u"qvchat-verify"_s, &qvchatVerifySummary, &qvchatVerify},
        {u"qvchat-open"_s, &qvchatOpenSummary, &qvchatOpen},
        {u"send"_s, &sendSummary, &send},
        {u"note"_s, &noteSummary, &note},
        {u"discover"_s, &discoverSummary, &discover},
        {u"dupes"_s, &dupesSummary, &dupes},
        {u"verify-store"_s, &verifyStoreSummary, &verifyStore},
        {u"pair-link"_s, &pairLinkSummary, &pairLink},
        {u"phones"_s, &phonesSummary, &phones},
        {u"unpair"_s, &unpairSummary, &unpair},
        {u"backup-folder"_s, &backupFolderSummary, &backupFolder},
        {u"schedule"_s, &scheduleSummary, &schedule},
    };
    return commands;
}

} // namespace App::Tool
