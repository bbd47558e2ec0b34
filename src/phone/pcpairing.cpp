#include "phone/pcpairing.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/pinnedclient.h"
#include "core/translations.h"
#include "phone/pcrequest.h"
#include "phone/reachhint.h"

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::ConnectionError;
using Core::Transfer::PinnedClient;

namespace Phone {

QCoro::Task<Core::Records::PairedDevice> PcPairing::pair(Core::Transfer::PairLink link, Core::Identity::DeviceInfo me)
{
    const Json body{{"code", Core::toStd(link.code)}, {"info", me.toJson()}};
    QString lastFailure = Core::tr(u"il collegamento non contiene indirizzi"_s);
    for (const QString& address : link.ips) {
        PinnedClient client(link.fingerprint, CONNECT_TIMEOUT);
        Core::Identity::DeviceInfo target;
        target.address = address;
        target.port = link.port;
        QNetworkRequest request(Core::Transfer::peerUrl(target, u"/api/vellmora/v1/pair"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
        PcAnswer answer;
        try {
            const QByteArray bytes = Core::dumpJson(body);
            answer = co_await pcPost(client, request, bytes);
        } catch (const ConnectionError& e) {
            client.close();
            if (e.kind() == PinnedClient::Failure::Secure)
                throw Core::VellmoraError(
                    Core::tr(u"Il PC a {a} non ha il certificato del QR code: abbinamento rifiutato."_s, address));
            lastFailure = e.message();
            Core::Log::i(link.name + u" non risponde a "_s + address + u": "_s + e.message());
            continue;
        }
        client.close();
        const auto j = Core::parseJson(answer.body);
        if (answer.status != 200) {
            const QString message = j ? Core::jsonString(*j, "vellmoraMessage") : QString();
            throw Core::VellmoraError(message.isEmpty()
                                          ? Core::tr(u"Il PC ha rifiutato l'abbinamento (codice {a})."_s, answer.status)
                                          : message);
        }
        const QString token = j ? Core::jsonString(*j, "token") : QString();
        if (token.isEmpty())
            throw Core::VellmoraError(Core::tr(u"Il PC ha risposto in modo non valido."_s));
        QString alias = link.name;
        if (j && j->contains("info")) {
            try {
                alias = Core::Identity::DeviceInfo::fromJson((*j)["info"], address).alias;
            } catch (const std::exception&) {}
        }
        Core::Log::i(u"Abbinato al PC "_s + alias + u" ("_s + address + u")"_s);
        co_return Core::Records::PairedDevice{link.fingerprint.toUpper(),
                                              alias,
                                              token,
                                              {address},
                                              Core::IsoDateTime::now()};
    }
    throw Core::VellmoraError(Core::tr(u"Il PC {a} non è raggiungibile: {b}"_s, link.name, lastFailure) + u' '
                              + firewallHint(link.port));
}

} // namespace Phone
