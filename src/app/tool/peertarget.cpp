/*
 * Turns the --to and --fingerprint options into a send target and fills in this PC's descriptor.
 * Both options are checked before anything is loaded, so a typing mistake is reported first. The
 * address always comes from the command line; the paired phones, searched by fingerprint, add only
 * the name and the token. A phone that is not paired is no error: its alias stays the address and
 * its token stays empty.
 */
#include "app/tool/peertarget.h"

#include "app/tool/toolio.h"
#include "core/identity/identity.h"
#include "core/osinfo.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSysInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace App::Tool {
namespace {

constexpr int DEFAULT_PORT = Core::Identity::DeviceInfo::DEFAULT_PORT;

// ADDRESS, ADDRESS:PORT, [IPv6] or [IPv6]:PORT.
std::pair<QString, int> splitAddress(const QString& text)
{
    // Group 1 is an address in brackets, group 2 a host without colons or brackets, group 3 the
    // port. "phone:8080" gives "phone" in group 2 and "8080" in group 3.
    static const QRegularExpression form(u"^(?:\\[([0-9A-Fa-f:.]+)\\]|([^:\\[\\]]+))(?::(\\d{1,5}))?$"_s);
    QString address = text.trimmed();
    int port = DEFAULT_PORT;
    // A bare IPv6 address has colons of its own and no port.
    if (QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol)
        return {address, port};
    const auto match = form.match(address);
    if (!match.hasMatch())
        throw ToolError(Core::tr(u"Indirizzo non valido: {a}"_s, text));
    address = !match.captured(1).isEmpty() ? match.captured(1) : match.captured(2);
    if (match.hasCaptured(3)) {
        port = match.captured(3).toInt();
        // The pattern lets through up to five digits, so 0 and 99999 get this far and are refused
        // here.
        if (port < 1 || port > 65535)
            throw ToolError(Core::tr(u"Indirizzo non valido: {a}"_s, text));
    }
    return {address, port};
}

} // namespace

PeerOptions::PeerOptions()
    : to(u"to"_s, Core::tr(u"Indirizzo del telefono, con la porta se non è 53317."_s), u"ADDRESS[:PORT]"_s),
      fingerprint(u"fingerprint"_s, Core::tr(u"Impronta del certificato del telefono (64 cifre esadecimali)."_s),
                  u"FP"_s)
{}

QCoro::Task<PeerTarget> loadPeerTarget(const QCommandLineParser& parser, const PeerOptions& options)
{
    static const QRegularExpression hex64(u"^[0-9A-Fa-f]{64}$"_s);
    if (!parser.isSet(options.to) || !parser.isSet(options.fingerprint))
        throw ToolError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"servono --to e --fingerprint"_s)));
    // Upper case on both sides makes the comparison with the paired phones ignore the case of the
    // letters.
    const QString fingerprint = parser.value(options.fingerprint).trimmed().toUpper();
    if (!hex64.match(fingerprint).hasMatch())
        throw ToolError(Core::tr(u"Impronta non valida: servono 64 cifre esadecimali."_s));
    const std::pair<QString, int> split = splitAddress(parser.value(options.to));

    PeerTarget target;
    // A name for messages until a paired phone with this fingerprint supplies a better one.
    target.phone.alias = split.first;
    target.phone.deviceType = u"mobile"_s;
    target.phone.fingerprint = fingerprint;
    target.phone.address = split.first;
    target.phone.port = split.second;

    const Pc::Settings::PcSettings settings = co_await Pc::Settings::PcSettings::load();
    for (const auto& paired : settings.pairedPhones) {
        if (paired.fingerprint.toUpper() == fingerprint) {
            target.phone.alias = paired.alias;
            target.token = paired.token;
            break;
        }
    }

    const auto identity = co_await Core::Identity::Identity::loadOrCreate();
    target.self.alias = QSysInfo::machineHostName();
    target.self.version = u"2.1"_s;
    target.self.deviceModel = Core::osModel();
    target.self.deviceType = u"desktop"_s;
    target.self.fingerprint = identity.fingerprint();
    co_return target;
}

} // namespace App::Tool
