#include "phone/pcrequest.h"

#include "core/errors.h"
#include "core/transfer/replywait.h"

#include <QNetworkReply>

#include <memory>

using namespace Qt::StringLiterals;
using Core::Transfer::PinnedClient;

namespace Phone {
namespace {

// Answers of the PC are small JSON objects; anything beyond this is cut off.
constexpr qint64 MAX_ANSWER_BYTES = 8 * 1024 * 1024;

// Leaves deletion to the event loop, since a reply must not be destroyed while it is still
// delivering one of its signals.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

QCoro::Task<PcAnswer> finish(QNetworkReply* raw)
{
    ReplyPtr reply(raw);
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [r = reply.get(), &tooLong](qint64 received, qint64) {
                         if (received > MAX_ANSWER_BYTES) {
                             tooLong = true;
                             r->abort();
                         }
                     });
    co_await Core::Transfer::replyFinished(reply.get());
    if (tooLong)
        throw Core::VellmoraError(u"Risposta troppo lunga da "_s + reply->url().toString(QUrl::RemoveQuery));
    PinnedClient::throwIfFailed(reply.get());
    co_return PcAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

QCoro::Task<PcAnswer> pcGet(PinnedClient& client, QNetworkRequest request)
{
    QNetworkReply* reply = client.get(request);
    PcAnswer answer = co_await finish(reply);
    co_return answer;
}

QCoro::Task<PcAnswer> pcPost(PinnedClient& client, QNetworkRequest request, QByteArray body)
{
    QNetworkReply* reply = client.post(request, body);
    PcAnswer answer = co_await finish(reply);
    co_return answer;
}

} // namespace Phone
