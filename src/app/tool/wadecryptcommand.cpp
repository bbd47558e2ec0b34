// vellmora-tool wa-decrypt: a crypt15 backup to its SQLite database.
#include "app/tool/progressbar.h"
#include "app/tool/toolcommand.h"
#include "app/tool/secretinput.h"
#include "app/tool/toolio.h"
#include "core/atomicfile.h"
#include "core/translations.h"
#include "pc/whatsapp/crypt15.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace App::Tool {

QString waDecryptSummary()
{
    return Core::tr(u"Decifra un backup crypt15 di WhatsApp nel suo database SQLite."_s);
}

QCoro::Task<int> waDecrypt(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(waDecryptSummary());
    const QCommandLineOption key(
        u"key"_s,
        Core::tr(
            u"La chiave di 64 cifre (meglio --key-file o VELLMORA_WA_KEY: la riga di comando è visibile agli altri programmi)."_s),
        u"KEY"_s);
    const QCommandLineOption keyFile(u"key-file"_s, Core::tr(u"File che contiene la chiave di 64 cifre."_s), u"FILE"_s);
    parser.addOptions({key, keyFile});
    parser.addPositionalArgument(u"INPUT"_s, Core::tr(u"Il file .crypt15 da decifrare."_s));
    parser.addPositionalArgument(u"OUTPUT"_s, Core::tr(u"Il database da scrivere."_s));
    if (const auto done = parseArguments(parser, u"wa-decrypt"_s, args, 2))
        co_return *done;
    const QByteArray rootKey = waKeyFrom(parser, key, keyFile);
    const QString input = parser.positionalArguments().at(0);
    const QString output = parser.positionalArguments().at(1);

    // The database appears under its name only when complete; a failed run leaves no partial file.
    const QString partial = output + u".part"_s;
    ProgressBar bar;
    try {
        co_await Pc::WhatsApp::decryptCrypt15File(input, partial, rootKey,
                                                  [&bar](double fraction) { bar.update(fraction); });
    } catch (...) {
        bar.finish();
        QFile::remove(partial);
        throw;
    }
    bar.finish();
    // Synced before and after the rename: a database that appears survives a power cut whole.
    if (const int error = Core::renameDurably(partial, output)) {
        QFile::remove(partial);
        throw ToolError(Core::tr(u"Non riesco a scrivere il file {a} ({b})."_s, output,
                                 QString::fromLocal8Bit(std::system_category().message(error))));
    }
    co_return 0;
}

} // namespace App::Tool
