#include "tests/phone/pccalls.h"

#include "pc/phonecommand.h"

#include <QCoroTask>

using namespace Qt::StringLiterals;
using Phone::PcAnswer;

namespace PcCalls {
namespace {

QCoro::Task<int> commandStatus(Core::Identity::DeviceInfo phone, Pc::PhoneCommand command)
{
    int status = -1;
    try {
        QCoro::Task<int> sent = Pc::sendPhoneCommand(phone, command, Pc::COMMAND_CONNECT_TIMEOUT);
        status = co_await sent;
    } catch (const std::exception&) {}
    co_return status;
}

// The parameters are taken by value so that they live in the coroutine's own frame while it is
// suspended.
QCoro::Task<PcAnswer> exchange(QString fingerprint, QUrl url, std::optional<QByteArray> body)
{
    Core::Transfer::PinnedClient client(fingerprint);
    QNetworkRequest request(url);
    PcAnswer answer;
    try {
        if (body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
            QCoro::Task<PcAnswer> posted = Phone::pcPost(client, request, *body);
            answer = co_await posted;
        } else {
            QCoro::Task<PcAnswer> got = Phone::pcGet(client, request);
            answer = co_await got;
        }
    } catch (const std::exception&) {
        answer.status = -1;
    }
    // Placed after the try block, so the client is closed after a failed exchange as well.
    client.close();
    co_return answer;
}

} // namespace

int command(const Core::Identity::DeviceInfo& phone, const QString& kind, const Core::Identity::DeviceInfo& pc,
            const QString& token)
{
    return QCoro::waitFor(commandStatus(phone, Pc::PhoneCommand{kind, pc.toJson(), token}));
}

PcAnswer request(const QString& phoneFingerprint, const QUrl& url, const std::optional<QByteArray>& body)
{
    return QCoro::waitFor(exchange(phoneFingerprint, url, body));
}

} // namespace PcCalls
