// qvchat-verify FILE.qvchat REPORT.txt: the fingerprint check the protected chat viewer
// makes before asking for the password. Exit 0 verified, 1 mismatch, 2 not checkable.
#include "app/tool/toolargs.h"
#include "app/tool/toolcommand.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatreport.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace App::Tool {

int qvchatVerify(const QStringList& argv)
{
    const ToolArgs args(argv, {});
    // Thrown outside the try block, so a wrong number of files isn't reported as an unreadable
    // one.
    if (args.positional().size() != 2)
        throw UsageError("expected FILE.qvchat REPORT.txt");
    const QString chatFile = args.positional()[0];
    try {
        QFile report(args.positional()[1]);
        // Caught at the end of this function, which prints the general message and returns 2; this
        // text is never shown.
        if (!report.open(QIODevice::ReadOnly))
            throw std::runtime_error("report not readable");
        const auto expected = Pc::Qvchat::hashInReport(QString::fromUtf8(report.readAll()));
        // No fingerprint found in the report means there is nothing to compare with, which is
        // status 2 and not a mismatch.
        if (!expected) {
            printErr(Core::tr(u"Questo file non è un report di Vellmora+. Scegli il file \" - report.txt\" che ti ha mandato il cliente."_s));
            return 2;
        }
        const QString actual = Pc::Qvchat::sha256HexOfFile(chatFile);
        // A plain string comparison: upper and lower case digits would count as different.
        if (actual == *expected) {
            printOut(Core::tr(u"Impronta verificata: la chat corrisponde al report"_s));
            printOut(u"SHA-256 "_s + actual);
            return 0;
        }
        // A mismatch is a completed check, so it goes to standard output with both fingerprints to
        // compare by eye.
        printOut(Core::tr(u"Impronta diversa: la chat non corrisponde al report"_s));
        printOut(Core::tr(u"Il file potrebbe essere stato modificato, oppure i due file non sono della stessa esportazione. Chiedi al cliente di mandarli di nuovo."_s));
        printOut(u"report: "_s + *expected);
        printOut(u"file:   "_s + actual);
        return 1;
    } catch (const std::exception&) {
        printErr(Core::tr(u"Non riesco a leggere i file scelti."_s));
        return 2;
    }
}

} // namespace App::Tool
