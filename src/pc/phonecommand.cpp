#include "pc/phonecommand.h"

#include "core/errors.h"
#include "core/transfer/pinnedclient.h"
#include "core/transfer/replywait.h"

#include <QNetworkRequest>
#include <QUrl>


using namespace Qt::StringLiterals;

namespace Pc {

QCoro::Task<int> sendPhoneCommand(Core::Identity::DeviceInfo phone, PhoneCommand command,
                                  std::chrono::milliseconds connectTimeout)
{
    if (!phone.address)
        throw Core::VellmoraError(u"indirizzo sconosciuto"_s);
    QUrl url;
    url.setScheme(phone.protocol);
    url.setHost(*phone.address);
    url.setPort(phone.port);
    url.setPath(u"/api/vellmora/v1/command"_s);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    const Core::Json body = {{"kind", Core::toStd(command.kind)}, {"info", command.pcInfo}, {"token", Core::toStd(command.token)}};

    // Client and reply are deleted later: whoever holds them may still be on the stack.
    auto* client = new Core::Transfer::PinnedClient(phone.fingerprint, connectTimeout);
    QNetworkReply* reply = client->post(request, Core::dumpJson(body));
    co_await Core::Transfer::replyFinished(reply);
    const auto failure = Core::Transfer::PinnedClient::failureOf(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    reply->readAll();
    client->close();
    reply->deleteLater();
    client->deleteLater();
    if (failure != Core::Transfer::PinnedClient::Failure::None || status == 0)
        throw Core::Transfer::ConnectionError(failure, error);
    co_return status;
}

} // namespace Pc
