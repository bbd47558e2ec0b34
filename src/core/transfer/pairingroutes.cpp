/*
 * Translates between HTTP and PairingPort: each handler takes its inputs from the request, asks
 * the port, and sends the answer as JSON with status 200, or throws a UserError 403 when the port
 * returns none.
 */
#include "core/transfer/pairingroutes.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/router.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Core::Transfer {

void PairingRoutes::addRoutes(Http::Router& router)
{
    // The handlers capture this, so the PairingRoutes object must outlive the router's use of
    // them.
    router.add("POST", u"/api/vellmora/v1/pair"_s, [this](auto& q, auto& r) { return pair(q, r); });
    router.add("GET", u"/api/vellmora/v1/config"_s, [this](auto& q, auto& r) { return config(q, r); });
}

QCoro::Task<> PairingRoutes::pair(Http::HttpRequest& request, Http::HttpResponse& response)
{
    Json body = co_await Http::Router::readJson(request);
    const std::optional<Json> answer = co_await m_port.pair(std::move(body), request.peerAddressText(),
                                                            request.peerCertificateFingerprint());
    if (!answer)
        throw UserError(403,
                        Core::tr(u"Il codice di abbinamento non è più valido: inquadra di nuovo il QR code sul PC."_s));
    Http::Router::json(response, 200, *answer);
}

QCoro::Task<> PairingRoutes::config(Http::HttpRequest& request, Http::HttpResponse& response)
{
    // A missing header stays nullopt while an empty one becomes an empty string, so the port can
    // tell them apart.
    std::optional<QString> token;
    if (request.hasHeader("x-vellmora-token"))
        token = QString::fromUtf8(request.header("x-vellmora-token"));
    const std::optional<Json> answer = m_port.configFor(request.queryValue(u"fingerprint"_s), token, request.query());
    if (!answer)
        throw UserError(403, Core::tr(u"Questo telefono non è abbinato."_s));
    Http::Router::json(response, 200, *answer);
    // Nothing is awaited here; this makes the function a coroutine.
    co_return;
}

} // namespace Core::Transfer
