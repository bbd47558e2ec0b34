/*
 * Opens a plain TCP connection, sends one GET and judges from the first 12 bytes whether HTTP came
 * back.
 */
#include "core/transfer/plainhttpprobe.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcoroiodevice.h>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

QCoro::Task<bool> answersPlainHttp(QString host, quint16 port, std::chrono::milliseconds limit)
{
    // Started before connecting, so time spent there shortens the wait for the answer.
    const QDeadlineTimer deadline(limit);
    QTcpSocket socket;
    if (!co_await qCoro(socket).connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol, limit))
        co_return false;
    const QByteArray request = "GET /api/localsend/v2/info HTTP/1.1\r\nHost: " + host.toUtf8() + ':'
                               + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n";
    socket.write(request);
    QByteArray answer;
    constexpr qsizetype STATUS_LINE_START = 12; // "HTTP/1.1 200"
    while (answer.size() < STATUS_LINE_START && !deadline.hasExpired()) {
        // The deadline may pass just after the loop test, hence the minimum of 1 ms.
        const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        if (!co_await qCoro(socket).waitForReadyRead(left))
            break;
        answer += socket.read(STATUS_LINE_START - answer.size());
    }
    socket.abort();
    // The status itself does not matter: "HTTP/1.1 404" counts, a shorter reply does not.
    co_return answer.startsWith("HTTP/1.") && answer.size() >= STATUS_LINE_START;
}

} // namespace Core::Transfer
