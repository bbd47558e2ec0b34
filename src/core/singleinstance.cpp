#include "core/singleinstance.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

using namespace Qt::StringLiterals;

namespace Core {

QCoro::Task<bool> showExistingInstance(int port, ProbeLimits limits)
{
    // Deleted later: the coroutine resumes inside the reply's finished signal, and deleting
    // the manager (and with it the reply) there would pull the emitter from under Qt.
    auto* manager = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(u"https://127.0.0.1:%1/api/vellmora/v1/show"_s.arg(port)));
    // The running instance presents its own self-signed certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    // Only the wait for the answer; the connection has its own, shorter limit below.
    request.setTransferTimeout(int(limits.answer.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = manager->post(request, QByteArray());
    // Connected means the TLS session is up: an address that never accepts, or a
    // listener that never completes the handshake, gives up at the connection limit.
    auto* connecting = new QTimer(reply);
    connecting->setSingleShot(true);
    QObject::connect(connecting, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::encrypted, connecting, &QTimer::stop);
    connecting->start(limits.connect);
    co_await reply;
    const bool answered = reply->error() == QNetworkReply::NoError
                          && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    manager->deleteLater();
    co_return answered;
}

} // namespace Core
