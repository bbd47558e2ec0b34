#pragma once
// A bare HTTPS/1.1 client for the receiver's tests: one request per connection, any
// certificate accepted, and the means to stop halfway through a body like a phone that
// loses the network. Waits run the event loop with a deadline.
#include <QByteArray>
#include <QHash>
#include <QSslSocket>

#include <memory>

class HttpsClient {
public:
    struct Response {
        int status = 0;                        // 0: no answer (connection closed or timed out)
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit HttpsClient(quint16 port);
    ~HttpsClient();

    Response get(const QByteArray& target, const QHash<QByteArray, QByteArray>& headers = {});
    Response post(const QByteArray& target, const QByteArray& body, const QHash<QByteArray, QByteArray>& headers = {});

    // Sends the head announcing `announced` bytes and only `body`, then waits for the
    // server to have read it (best effort) and drops the connection.
    void postAndDie(const QByteArray& target, qint64 announced, const QByteArray& body);
    // Starts a request whose body is sent later with sendMore(); answer() reads the reply.
    void begin(const QByteArray& method, const QByteArray& target, qint64 announced,
               const QHash<QByteArray, QByteArray>& headers = {});
    void sendMore(const QByteArray& bytes);
    Response answer();
    bool isConnected() const;

private:
    bool connect();
    void writeAll(const QByteArray& bytes);

    quint16 m_port;
    std::unique_ptr<QSslSocket> m_socket;
};
