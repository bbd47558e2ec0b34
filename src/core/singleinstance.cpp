#include "core/singleinstance.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

using namespace Qt::StringLiterals;

namespace Core {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 800;

} // namespace

QCoro::Task<bool> showExistingInstance(int port)
{
    // Deleted later: the coroutine resumes inside the reply's finished signal, and deleting
    // the manager (and with it the reply) there would pull the emitter from under Qt.
    auto* manager = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(u"https://127.0.0.1:%1/api/vellmora/v1/show"_s.arg(port)));
    // The running instance presents its own self-signed certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(CONNECT_TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = manager->post(request, QByteArray());
    co_await reply;
    const bool answered = reply->error() == QNetworkReply::NoError
                          && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    manager->deleteLater();
    co_return answered;
}

} // namespace Core
