/*
 * Accepts TCP connections, turns each into an HttpConnection with a TLS socket, and keeps count of
 * them in total and per peer address. incomingConnection() either refuses a socket or registers it
 * in m_connections and m_perAddress; the connection's finished signal leads to forget(), which
 * undoes both. The two containers must change together, or the limits drift from what is really
 * open. The shared state is held jointly with the connections.
 */
#include "core/http/httpserver.h"

#include "core/http/httpservershared.h"
#include "core/log.h"

#include <QSslSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace Core::Http {
namespace {

constexpr qsizetype MAX_HEADER_BYTES = 16 * 1024;
constexpr auto HEADER_TIMEOUT = 20s;
constexpr auto IDLE_TIMEOUT = 120s; // a phone on a weak Wi-Fi may pause this long
constexpr auto HANDSHAKE_TIMEOUT = 15s;
constexpr int MAX_CONNECTIONS = 512;
// Eight addresses at their full share already reach the total of 512.
constexpr int MAX_CONNECTIONS_PER_ADDRESS = 64;
constexpr qsizetype BODY_CHUNK_BYTES = 256 * 1024;
constexpr qsizetype READ_BUFFER_BYTES = 256 * 1024;
constexpr qsizetype WRITE_BUFFER_BYTES = 512 * 1024;
constexpr qint64 DRAIN_BODY_BYTES = 64 * 1024 * 1024;
constexpr auto DRAIN_TIMEOUT = 20s;
// JSON bodies are small; a client that needs longer is trickling on purpose.
constexpr auto WHOLE_BODY_TIMEOUT = 30s;
constexpr qint64 WHOLE_BODY_BUDGET_BYTES = 32 * 1024 * 1024;
// Two JSON bodies of the largest size: one device cannot hold the whole budget.
constexpr qint64 WHOLE_BODY_BUDGET_PER_ADDRESS_BYTES = 8 * 1024 * 1024;
constexpr qint64 TRUSTED_BODY_BUDGET_BYTES = 32 * 1024 * 1024;
// Far below a phone on a poor Wi-Fi (hundreds of KB/s); a stalled upload resumes later.
constexpr qint64 MIN_BODY_BYTES_PER_SECOND = 2 * 1024;
constexpr auto BODY_RATE_WINDOW = 60s;
constexpr int HANDSHAKE_LOG_BURST = 5;
constexpr auto HANDSHAKE_LOG_WINDOW = 10min;
// Not part of HttpLimits, so a caller's own limits leave it unchanged.
constexpr qint64 REFUSAL_LOG_INTERVAL_MS = 10'000;

} // namespace

HttpLimits HttpLimits::defaults()
{
    // Filled by position: the order must follow the members of HttpLimits. Neighbours often have
    // the same type, so a swapped pair would still compile.
    return HttpLimits{MAX_HEADER_BYTES,
                      HEADER_TIMEOUT,
                      IDLE_TIMEOUT,
                      HANDSHAKE_TIMEOUT,
                      MAX_CONNECTIONS,
                      MAX_CONNECTIONS_PER_ADDRESS,
                      BODY_CHUNK_BYTES,
                      READ_BUFFER_BYTES,
                      WRITE_BUFFER_BYTES,
                      DRAIN_BODY_BYTES,
                      DRAIN_TIMEOUT,
                      WHOLE_BODY_TIMEOUT,
                      WHOLE_BODY_BUDGET_BYTES,
                      WHOLE_BODY_BUDGET_PER_ADDRESS_BYTES,
                      TRUSTED_BODY_BUDGET_BYTES,
                      MIN_BODY_BYTES_PER_SECOND,
                      BODY_RATE_WINDOW,
                      HANDSHAKE_LOG_BURST,
                      HANDSHAKE_LOG_WINDOW};
}

HttpServer::HttpServer(const QSslConfiguration& tls, HttpHandler handler, HttpLimits limits, QObject* parent)
    : QSslServer(parent), m_handler(std::move(handler)), m_limits(limits),
      m_shared(std::make_shared<HttpServerShared>(limits))
{
    setSslConfiguration(tls);
}

HttpServer::~HttpServer()
{
    closeAll();
}

void HttpServer::closeAll()
{
    close();
    // Iterates over a copy, because a connection that finishes during abort() is removed from
    // m_connections by forget().
    const auto open = m_connections;
    for (HttpConnection* c : open)
        c->abort();
}

void HttpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    // value() gives 0 for an unknown address without adding an entry. With the defaults, the 65th
    // connection from one address is refused even when the server is otherwise empty.
    if (m_connections.size() >= m_limits.maxConnections
        || m_perAddress.value(peer) >= m_limits.maxConnectionsPerAddress) {
        socket->abort();
        delete socket;
        refuse(peer);
        return;
    }
    socket->setSslConfiguration(sslConfiguration());
    // A bounded buffer makes Qt stop reading from a client that sends faster than its data is
    // consumed, so TCP slows the sender down.
    socket->setReadBufferSize(m_limits.readBufferBytes);
    auto* connection = new HttpConnection(socket, m_limits, m_handler, m_shared);
    // Registered and connected before start(), so that a connection ending right away is still
    // counted out.
    m_connections.insert(connection);
    ++m_perAddress[peer];
    connect(connection, &HttpConnection::finished, this, [this, connection, peer] { forget(connection, peer); });
    connection->start();
}

void HttpServer::forget(HttpConnection* connection, const QHostAddress& peer)
{
    // A repeated call for the same connection stops here, so the address is counted down only
    // once.
    if (!m_connections.remove(connection))
        return;
    // Entries at zero are dropped, otherwise the table would grow with every address ever seen.
    if (--m_perAddress[peer] <= 0)
        m_perAddress.remove(peer);
}

void HttpServer::refuse(const QHostAddress& peer)
{
    // A flood must not flood the log too: one line, then a count every interval.
    ++m_refusedSinceLog;
    if (m_lastRefusalLog.isValid() && m_lastRefusalLog.elapsed() < REFUSAL_LOG_INTERVAL_MS)
        return;
    // The first refusal is logged at once with a count of 1. If 40 more follow within ten seconds,
    // the next one after that logs 41; the count covers all addresses, the line names only the
    // latest.
    Log::i(u"Connessione da %1 rifiutata: troppe connessioni aperte (%2 rifiutate)"_s.arg(peer.toString())
               .arg(m_refusedSinceLog));
    m_refusedSinceLog = 0;
    m_lastRefusalLog.start();
}

} // namespace Core::Http
