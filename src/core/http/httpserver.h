#pragma once
#include "core/http/httpconnection.h"
#include "core/http/httplimits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSslConfiguration>
#include <QSslServer>

#include <memory>

namespace Core::Http {

struct HttpServerShared;

// HTTPS/1.1 server on one event loop: accepts TLS connections within the connection
// limits and hands every request to one handler. Owned by whoever serves (the receiver);
// connections outlive a stop only until their current handler returns.
class HttpServer : public QSslServer {
    Q_OBJECT
public:
    HttpServer(const QSslConfiguration& tls, HttpHandler handler, HttpLimits limits = HttpLimits::defaults(),
               QObject* parent = nullptr);
    ~HttpServer() override;

    // Stops listening and drops every open connection.
    void closeAll();
    int connectionCount() const { return int(m_connections.size()); }

protected:
    // Own accept path (instead of QSslServer's) so that connections still in the TLS
    // handshake count against the limits and the handshake time is bounded.
    void incomingConnection(qintptr descriptor) override;

private:
    void refuse(const QHostAddress& peer);
    void forget(HttpConnection* connection, const QHostAddress& peer);

    HttpHandler m_handler;
    HttpLimits m_limits;
    std::shared_ptr<HttpServerShared> m_shared;
    QSet<HttpConnection*> m_connections;
    QHash<QHostAddress, int> m_perAddress;
    QElapsedTimer m_lastRefusalLog;
    int m_refusedSinceLog = 0;
};

} // namespace Core::Http
