#include "core/singleinstance.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Core {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 800;

} // namespace

QCoro::Task<bool> showExistingInstance(int port)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(u"https://127.0.0.1:%1/api/vellmora/v1/show"_s.arg(port)));
    // The running instance presents its own self-signed certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(CONNECT_TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray()));
    co_await reply.get();
    co_return reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace Core
