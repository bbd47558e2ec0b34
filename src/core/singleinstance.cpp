#include "core/singleinstance.h"

#include "core/appdatadir.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

using namespace Qt::StringLiterals;

namespace Core {
namespace {

Json& description()
{
    static Json value = Json::object();
    return value;
}

} // namespace

RunningInstance RunningInstance::fromJson(const Json& j)
{
    RunningInstance running;
    if (!j.is_object())
        return running;
    if (const auto it = j.find("window"); it != j.end() && it->is_boolean())
        running.window = it->get<bool>();
    if (const auto it = j.find("owner"); it != j.end() && it->is_string())
        running.owner = QString::fromStdString(it->get<std::string>());
    if (const auto it = j.find("pid"); it != j.end() && it->is_number_integer())
        running.pid = it->get<qint64>();
    return running;
}

void setInstanceDescription(bool window, const QString& owner)
{
    description() = Json{{"window", window},
                         {"owner", owner.toStdString()},
                         {"pid", QCoreApplication::applicationPid()}};
}

Json instanceDescription()
{
    return description();
}

QString desktopPidPath()
{
    return QDir(appDataDir()).filePath(u"vellmora.pid"_s);
}

QCoro::Task<std::optional<RunningInstance>> probeRunningInstance(int port, ProbeLimits limits)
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
    std::optional<RunningInstance> running;
    if (reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        // The answer is only a description: a body that is not JSON still means an instance.
        const QByteArray body = reply->readAll().left(4096);
        running = RunningInstance::fromJson(
            Json::parse(body.constData(), body.constData() + body.size(), nullptr, false));
    }
    manager->deleteLater();
    co_return running;
}

QCoro::Task<bool> showExistingInstance(int port, ProbeLimits limits)
{
    co_return (co_await probeRunningInstance(port, limits)).has_value();
}

} // namespace Core
