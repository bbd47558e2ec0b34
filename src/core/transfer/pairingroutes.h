#pragma once
// The PC's pairing routes: pair (a phone that scanned the pairing code) and config (a
// paired phone's schedule, folders and pending request), both answered by the owner's
// state through the port. Registered on the PC's router; on its event loop.
#include "core/jsonutil.h"

#include <QString>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class Router;
} // namespace Core::Http

namespace Core::Transfer {

class PairingPort {
public:
    using Token = std::optional<QString>;
    virtual ~PairingPort() = default;
    // The answer to a pairing request; none when its code is not (or no longer) valid.
    // `certificateFingerprint`: of the client certificate presented; empty when none.
    virtual QCoro::Task<std::optional<Json>> pair(Json body, QString peerAddress, QString certificateFingerprint) = 0;
    // A paired phone's configuration; none when fingerprint and token are not a pairing.
    virtual std::optional<Json> configFor(const QString& fingerprint, const Token& token, const QUrlQuery& query) = 0;
};

class PairingRoutes {
public:
    explicit PairingRoutes(PairingPort& port) : m_port(port) {}

    void addRoutes(Http::Router& router);

private:
    QCoro::Task<> pair(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> config(Http::HttpRequest& request, Http::HttpResponse& response);

    PairingPort& m_port;
};

} // namespace Core::Transfer
