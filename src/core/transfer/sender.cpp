#include "core/transfer/sender.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/replywait.h"
#include "core/transfer/sendexception.h"
#include "core/translations.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// An answer of the phone beyond this is not one of ours; it is cut off.
constexpr qint64 MAX_ANSWER_BYTES = 4 * 1024 * 1024;
constexpr auto ANSWER_TOO_LONG = "vellmoraAnswerTooLong";

struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

QString unreachableText(const DeviceInfo& target)
{
    return tr(u"{a} non è raggiungibile: controlla che sia acceso, con Vellmora+ aperto, e collegato allo stesso Wi-Fi."_s,
              target.alias);
}

void limitAnswer(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MAX_ANSWER_BYTES) {
            reply->setProperty(ANSWER_TOO_LONG, true);
            reply->abort();
        }
    });
}

// Turns a reply that failed below HTTP into a ConnectionError.
void throwIfConnectionFailed(const QNetworkReply* reply)
{
    if (reply->property(ANSWER_TOO_LONG).toBool())
        throw VellmoraError(u"Risposta troppo lunga da "_s + reply->url().toString(QUrl::RemoveQuery));
    PinnedClient::throwIfFailed(reply);
}

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

Sender::Sender(DeviceInfo self, TokenProvider tokenFor) : m_self(std::move(self)), m_tokenFor(std::move(tokenFor)) {}

QCoro::Task<Json> Sender::postJson(PinnedClient& client, QUrl address, Json object, QString fingerprint,
                                   std::optional<QString> token)
{
    QUrl url = address;
    if (token) {
        QUrlQuery query(url);
        query.addQueryItem(u"fingerprint"_s, fingerprint);
        url.setQuery(query);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    if (token)
        request.setRawHeader("x-vellmora-token", token->toUtf8());
    ReplyPtr reply(client.post(request, dumpJson(object)));
    limitAnswer(reply.get());
    co_await replyFinished(reply.get());
    throwIfConnectionFailed(reply.get());

    const QByteArray body = reply->readAll();
    const int status = statusOf(reply.get());
    if (status == 200) {
        std::optional<Json> answer = parseJson(body);
        if (!answer || !answer->is_object())
            throw VellmoraError(u"Risposta non valida da "_s + address.toString());
        co_return std::move(*answer);
    }
    if (status == 403) {
        const QString message = jsonString(parseJson(body).value_or(Json()), "vellmoraMessage");
        // Untranslated on purpose: the phone's own texts come in its language.
        throw SendException(message.isNull() ? u"L'altro dispositivo non può ricevere file in questo momento."_s
                                             : message);
    }
    Log::e(u"Risposta "_s + QString::number(status) + u" da "_s + address.toString() + u": "_s
           + QString::fromUtf8(body));
    throw SendException(u"L'invio è stato rifiutato (codice "_s + QString::number(status) + u"). Riprova."_s);
}

QCoro::Task<void> Sender::sendFiles(DeviceInfo target, QList<SendItem> items, Progress onProgress,
                                    SendCancel* cancel) const
{
    QList<QFileInfo> files;
    qint64 total = 0;
    for (const SendItem& item : items) {
        QFileInfo info(item.path);
        if (!info.isFile() || !info.isReadable())
            throw FileSystemError(tr(u"Il file \"{a}\" non si può leggere."_s, item.name), item.path);
        total += info.size();
        files.append(info);
    }

    const QUrl base = peerUrl(target, u"/api/localsend/v2"_s);
    // Declared first: the client outlives every reply, and closes its connections when
    // this call ends in any way.
    PinnedClient client(target.fingerprint, m_limits.filesConnect, m_limits.inactivity);
    if (cancel)
        cancel->setOnCancel([&client] { client.close(); });
    const auto forgetCancel = qScopeGuard([cancel] {
        if (cancel)
            cancel->setOnCancel({});
    });
    const auto throwIfCancelled = [cancel] {
        if (cancel && cancel->isCancelled())
            throw SendCancelled(tr(u"Invio annullato."_s));
    };
    try {
        throwIfCancelled();
        Json offered = Json::object();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const std::string id = "f" + std::to_string(i);
            offered[id] = Json{
                {"id", id},
                {"fileName", toStd(items[i].name)},
                {"size", files[i].size()},
                {"fileType", "application/octet-stream"},
                {"metadata", {{"modified", toStd(files[i].lastModified().toUTC().toString(Qt::ISODateWithMs))}}},
            };
        }
        const std::optional<QString> token = m_tokenFor(target);
        Json request{
            {"info", m_self.toJson()},
            {"files", offered},
            {"vellmora", {{"token", token ? Json(toStd(*token)) : Json(nullptr)}}},
        };
        QUrl prepare = base;
        prepare.setPath(base.path() + u"/prepare-upload"_s);
        const Json answer = co_await postJson(client, prepare, std::move(request), m_self.fingerprint, token);

        const auto sessionIt = answer.find("sessionId");
        const auto filesIt = answer.find("files");
        if (sessionIt == answer.end() || !sessionIt->is_string() || filesIt == answer.end() || !filesIt->is_object())
            throw VellmoraError(u"Risposta non valida da "_s + prepare.toString());
        const QString sessionId = fromStd(sessionIt->get<std::string>());

        qint64 sent = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const std::string id = "f" + std::to_string(i);
            const auto tokenIt = filesIt->find(id);
            if (tokenIt == filesIt->end() || tokenIt->is_null())
                continue;
            if (!tokenIt->is_string())
                throw VellmoraError(u"Risposta non valida da "_s + prepare.toString());
            QUrl address = base;
            address.setPath(base.path() + u"/upload"_s);
            QUrlQuery query;
            query.addQueryItem(u"sessionId"_s, sessionId);
            query.addQueryItem(u"fileId"_s, fromStd(id));
            query.addQueryItem(u"token"_s, fromStd(tokenIt->get<std::string>()));
            address.setQuery(query);
            throwIfCancelled();
            co_await upload(client, address, target.alias, items[i], files[i].size(), sent, total, onProgress);
            sent += files[i].size();
        }
        throwIfCancelled();
    } catch (const ConnectionError& error) {
        client.close();
        throwIfCancelled();
        if (error.kind() == PinnedClient::Failure::Secure) {
            Log::e(u"Connessione sicura non riuscita"_s, error);
            throw SendException(
                tr(u"Non riesco a stabilire una connessione sicura con {a}. Riavvia Vellmora+ su entrambi."_s,
                   target.alias));
        }
        Log::e(u"Invio a "_s + target.alias + u" non riuscito"_s, error);
        throw SendException(unreachableText(target));
    }
    client.close();
}

QCoro::Task<void> Sender::upload(PinnedClient& client, QUrl address, QString targetName, SendItem item, qint64 size,
                                 qint64 sentBefore, qint64 total, Progress onProgress) const
{
    // Read in blocks by the network stack, never whole. The reply owns the file: after an
    // early answer or an abort the network stack may still touch the body until the reply goes.
    auto file = std::make_unique<QFile>(item.path);
    if (!file->open(QIODevice::ReadOnly))
        throw FileSystemError(tr(u"Il file \"{a}\" non si può leggere."_s, item.name), item.path, file->error());

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    ReplyPtr reply(client.post(request, file.get(), m_limits.uploadInactivity));
    file.release()->setParent(reply.get());
    limitAnswer(reply.get());
    qint64 reported = 0;
    // The guard ends the connection with this frame, whatever happens to the reply.
    QObject guard;
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &guard, [&](qint64 bytesSent, qint64) {
        // The network stack reports after each block it has taken from the file.
        if (bytesSent <= reported || bytesSent > size)
            return;
        reported = bytesSent;
        if (onProgress)
            onProgress(sentBefore + bytesSent, total, item.name);
    });
    co_await replyFinished(reply.get());
    throwIfConnectionFailed(reply.get());

    const int status = statusOf(reply.get());
    if (status != 200)
        throw SendException(tr(u"\"{a}\" non è stato accettato (codice {b}). Riprova."_s, item.name, status));
    Log::i(u"Inviato "_s + item.name + u" ("_s + QString::number(size) + u" byte) a "_s + targetName);
}

QCoro::Task<void> Sender::sendNote(DeviceInfo target, QString text) const
{
    PinnedClient client(target.fingerprint, m_limits.noteConnect, m_limits.inactivity);
    const std::optional<QString> token = m_tokenFor(target);
    Json body{
        {"info", m_self.toJson()},
        {"token", token ? Json(toStd(*token)) : Json(nullptr)},
        {"text", toStd(text)},
    };
    try {
        co_await postJson(client, peerUrl(target, u"/api/vellmora/v1/note"_s), std::move(body), m_self.fingerprint, token);
    } catch (const ConnectionError& error) {
        client.close();
        if (error.kind() != PinnedClient::Failure::Network)
            throw;
        Log::e(u"Nota a "_s + target.alias + u" non inviata"_s, error);
        throw SendException(unreachableText(target));
    }
    client.close();
    Log::i(u"Nota inviata a "_s + target.alias + u" ("_s + QString::number(text.size()) + u" caratteri)"_s);
}

} // namespace Core::Transfer
