#pragma once
// A TLS client that writes exact bytes to a test server and reads raw HTTP answers, for
// tests of malformed, slow or cut-off requests that a normal client would not send.
#include <QByteArray>
#include <QHostAddress>
#include <QSslSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace Core::Identity {
class Identity;
}

namespace TestSupport {

struct RawResponse {
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
};

class RawTlsClient {
public:
    RawTlsClient();
    // Shows this certificate as the client's in the handshake (before connectTo).
    void presentCertificate(const Core::Identity::Identity& identity);
    // Connects and finishes the handshake (any certificate accepted); false on failure.
    bool connectTo(quint16 port, const QHostAddress& host = QHostAddress::LocalHost, const QHostAddress& local = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void send(const QByteArray& bytes);
    // Reads one answer (head plus content-length body); nullopt when none arrives in time.
    std::optional<RawResponse> readResponse(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the server has closed the connection.
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool isConnected() const;
    void abort();
    QSslSocket& socket() { return *m_socket; }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
};

// One HTTPS request, answered in full: a JSON route test's whole exchange; `client`: the
// certificate shown in the handshake, none when null.
std::optional<RawResponse> httpsRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                                        const QByteArray& body = {}, const QByteArray& extraHeaders = {},
                                        const Core::Identity::Identity* client = nullptr);

} // namespace TestSupport
