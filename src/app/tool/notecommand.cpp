// vellmora-tool note: a short text to a paired phone.
#include "app/tool/peertarget.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/transfer/sender.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

// Both the parser's description and toolCommands' summaries need this text at call time, after the
// language has been chosen.
QString noteSummary()
{
    return Core::tr(u"Manda una nota di testo a un telefono abbinato."_s);
}

QCoro::Task<int> note(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(noteSummary());
    const PeerOptions peer;
    peer.addTo(parser);
    parser.addPositionalArgument(u"TEXT"_s, Core::tr(u"Il testo della nota."_s));
    if (const auto done = parseArguments(parser, u"note"_s, args, ANY_POSITIONAL))
        co_return *done;
    // Unquoted words arrive as separate arguments and are joined again with one space: note ciao a
    // tutti gives "ciao a tutti".
    const QString text = parser.positionalArguments().join(u' ');
    // Trimming serves this check only; the note itself is sent with its outer blanks.
    if (text.trimmed().isEmpty())
        throw ToolError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"manca il testo della nota"_s)));

    const PeerTarget target = co_await loadPeerTarget(parser, peer);
    // Stays empty when no paired phone has the given fingerprint. The lambda keeps its own copy
    // and ignores the device it is asked about, since this sender serves one phone.
    const std::optional<QString> token = target.token;
    const Core::Transfer::Sender sender(target.self, [token](const Core::Identity::DeviceInfo&) { return token; });
    co_await sender.sendNote(target.phone, text);
    co_return 0;
}

} // namespace App::Tool
