#include "app/tool/toolcommand.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

const QList<ToolCommand>& toolCommands()
{
    static const QList<ToolCommand> commands = {
#ifdef VELLMORA_TOOL_QVCHAT_EXPORT
        {u"qvchat-export"_s,
         u"MSGSTORE.db --chat ID --out FILE.qvchat [--contacts WA.db] [--phonebook RUBRICA.json] "
         "[--media-root DIR] [--phone NAME] [--password-file FILE]"_s,
         qvchatExport},
#endif
        {u"qvchat-verify"_s, u"FILE.qvchat REPORT.txt"_s, qvchatVerify},
        {u"qvchat-open"_s, u"FILE.qvchat --out DIR [--password-file FILE]"_s, qvchatOpen},
    };
    return commands;
}

} // namespace App::Tool
