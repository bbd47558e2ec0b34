// vellmora-tool qvchat-verify FILE.qvchat REPORT.txt: the fingerprint check the protected chat
// viewer makes before asking for the password. Exit 0 verified, 1 mismatch, 2 not checkable.
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatreport.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace App::Tool {

QString qvchatVerifySummary()
{
    return Core::tr(u"Controlla l'impronta di una chat protetta con il suo report."_s);
}

// The exit status is the answer of this command, so expected failures return 2 themselves. Thrown,
// they would reach runCommand and mostly end as status 1, which here means a mismatch.
QCoro::Task<int> qvchatVerify(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(qvchatVerifySummary());
    parser.addPositionalArgument(u"FILE.qvchat"_s, {});
    parser.addPositionalArgument(u"REPORT.txt"_s, {});
    if (const auto done = parseArguments(parser, u"qvchat-verify"_s, args, 2))
        co_return *done;
    const QString chatFile = parser.positionalArguments().at(0);
    QFile report(parser.positionalArguments().at(1));
    // The chat file is only looked up here; one that exists but cannot be read is caught when it
    // is hashed.
    if (!report.open(QIODevice::ReadOnly) || !QFile::exists(chatFile)) {
        printError(Core::tr(u"Non riesco a leggere i file scelti."_s));
        co_return 2;
    }
    const auto expected = Pc::Qvchat::hashInReport(QString::fromUtf8(report.readAll()));
    // A file without a recognisable hash is not checkable, which is kept apart from a mismatch.
    if (!expected) {
        printError(Core::tr(
            u"Questo file non è un report di Vellmora+. Scegli il file \" - report.txt\" che ti ha mandato il cliente."_s));
        co_return 2;
    }
    QString actual;
    try {
        // Caught here so that a read failure gives 2 and not the status of a mismatch.
        actual = Pc::Qvchat::sha256HexOfFile(chatFile);
    } catch (const std::exception&) {
        printError(Core::tr(u"Non riesco a leggere i file scelti."_s));
        co_return 2;
    }
    // The comparison is case-sensitive, so hashInReport and sha256HexOfFile must give their digits
    // in the same case.
    if (actual == *expected) {
        printResult(Core::tr(u"Impronta verificata: la chat corrisponde al report"_s));
        printResult(u"SHA-256 "_s + actual);
        co_return 0;
    }
    // A mismatch is a finding and not a failure, so it goes out through printResult.
    printResult(Core::tr(u"Impronta diversa: la chat non corrisponde al report"_s));
    printResult(Core::tr(
        u"Il file potrebbe essere stato modificato, oppure i due file non sono della stessa esportazione. Chiedi al cliente di mandarli di nuovo."_s));
    // Both labels are eight characters wide, which puts the two hashes exactly under each other.
    printResult(u"report: "_s + *expected);
    printResult(u"file:   "_s + actual);
    co_return 1;
}

} // namespace App::Tool
