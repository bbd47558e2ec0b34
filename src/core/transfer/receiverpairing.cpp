// Receiver: the pairing and configuration routes, both answered by the owner's callbacks.
#include "core/transfer/receiver.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Core::Transfer {

// The body is read in full before the owner is asked. An answer goes out as status 200; none
// becomes a 403 for the phone.
QCoro::Task<> Receiver::routePair(Http::HttpRequest& request, Http::HttpResponse& response)
{
    Json body = co_await readJson(request);
    const std::optional<Json> answer = co_await m_callbacks.onPair(std::move(body), request.peerAddressText(),
                                                                   request.peerCertificateFingerprint());
    if (!answer)
        throw UserError(403, Core::tr(u"Il codice di abbinamento non è più valido: inquadra di nuovo il QR code sul PC."_s));
    json(response, 200, *answer);
}

QCoro::Task<> Receiver::routeConfig(Http::HttpRequest& request, Http::HttpResponse& response)
{
    // A missing header leaves the token unset, while a header sent with no text gives a token that
    // is set but empty, so the owner can tell the two apart.
    std::optional<QString> token;
    if (request.hasHeader("x-vellmora-token"))
        token = QString::fromUtf8(request.header("x-vellmora-token"));
    const std::optional<Json> answer = m_callbacks.configFor(request.queryValue(u"fingerprint"_s), token, request.query());
    if (!answer)
        throw UserError(403, Core::tr(u"Questo telefono non è abbinato."_s));
    json(response, 200, *answer);
    // Nothing is awaited here, so this statement is what makes the function a coroutine.
    co_return;
}

} // namespace Core::Transfer
