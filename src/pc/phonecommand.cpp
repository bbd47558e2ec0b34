/*
 * Posts one JSON command to a phone and gives back the HTTP status. The coroutine builds the
 * request, waits for the reply on a client made for this call alone, then releases both before it
 * decides between returning and throwing.
 */
#include "pc/phonecommand.h"

#include "core/errors.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/pinnedclient.h"
#include "core/transfer/replywait.h"

#include <QNetworkRequest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Core::Transfer::PinnedClient;

namespace Pc {

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended; references could dangle across the co_await.
QCoro::Task<int> sendPhoneCommand(Core::Identity::DeviceInfo phone, PhoneCommand command,
                                  std::chrono::milliseconds connectTimeout, std::chrono::milliseconds inactivityLimit)
{
    if (!phone.address)
        throw Core::VellmoraError(u"indirizzo sconosciuto"_s);
    QUrl url = Core::Transfer::peerUrl(phone, u"/api/vellmora/v1/command"_s);
    // The token in the head too: the phone reads a paired PC's body from a budget of its own.
    url.setQuery(QUrlQuery{{u"fingerprint"_s, Core::jsonString(command.pcInfo, "fingerprint")}});
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    request.setRawHeader("x-vellmora-token", command.token.toUtf8());
    const Core::Json body = {{"kind", Core::toStd(command.kind)},
                             {"info", command.pcInfo},
                             {"token", Core::toStd(command.token)}};

    // Client and reply are deleted later: whoever holds them may still be on the stack.
    auto* client = new PinnedClient(phone.fingerprint, connectTimeout, inactivityLimit);
    QNetworkReply* reply = nullptr;
    try {
        reply = client->post(request, Core::dumpJson(body));
    } catch (...) {
        // The client has no parent, so a throw from post() would leak it without this.
        client->deleteLater();
        throw;
    }
    co_await Core::Transfer::replyFinished(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->readAll();
    client->close();
    // deleteLater() acts only once control is back in the event loop, so the reply can still be
    // read below. A co_await added between here and the last use would break that.
    reply->deleteLater();
    client->deleteLater();
    PinnedClient::throwIfFailed(reply);
    // A reply without a status attribute converts to 0, which is no HTTP status: it counts as a
    // network failure.
    if (status == 0)
        throw Core::Transfer::ConnectionError(PinnedClient::Failure::Network, reply->errorString());
    co_return status;
}

} // namespace Pc
