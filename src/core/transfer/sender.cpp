/*
 * Pushes files and notes to a receiver through a client pinned to its fingerprint. sendFiles
 * checks the files on disk, sends one offer, uploads in turn the files for which the answer
 * carries a token, and closes the client before it settles how the send ends. offer and upload
 * borrow that client, while OfferState records how far the offer got: this decides whether the
 * receiver is sent a cancel notice and whether a failure may be probed for plain HTTP. Replies go
 * through limitAnswer and replyFinished before their status is read. sendNote is a single POST
 * with its own client and its own handling of failures.
 */
#include "core/transfer/sender.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/plainhttpprobe.h"
#include "core/transfer/replywait.h"
#include "core/transfer/sendexception.h"
#include "core/translations.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// An answer of the phone beyond this is not one of ours; it is cut off.
constexpr qint64 MAX_ANSWER_BYTES = 4 * 1024 * 1024;
// Dynamic property set on a reply that limitAnswer aborted, so that throwIfConnectionFailed can
// tell our own abort from a network failure.
constexpr auto ANSWER_TOO_LONG = "vellmoraAnswerTooLong";

// Leaves the deletion to the event loop: a reply must not be deleted outright while its finished
// signal is being handled, and the code that drops it may be running there.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

QString unreachableText(const DeviceInfo& target)
{
    return tr(u"{a} non è raggiungibile: controlla che sia acceso, con Vellmora+ aperto, e collegato allo stesso Wi-Fi."_s,
              target.alias);
}

QString plainOnlyText(const DeviceInfo& target)
{
    return tr(
        u"{a} accetta solo trasferimenti non cifrati, che Vellmora+ non fa. Attiva la cifratura sull'altro dispositivo (in LocalSend: Impostazioni, Crittografia) e riprova."_s,
        target.alias);
}

// Works while the answer is still arriving, so an endless body is never gathered whole. Exactly
// 4194304 bytes still pass; the first report above that aborts the reply.
void limitAnswer(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MAX_ANSWER_BYTES) {
            // The mark goes on before abort(), which emits finished: whoever is woken by that
            // signal must already find it.
            reply->setProperty(ANSWER_TOO_LONG, true);
            reply->abort();
        }
    });
}

// Turns a reply that failed below HTTP into a ConnectionError.
void throwIfConnectionFailed(const QNetworkReply* reply)
{
    // Checked first, since an aborted reply also counts as failed and would otherwise pass for a
    // network error. The query is left out of the text because it can hold a PIN or an upload
    // token.
    if (reply->property(ANSWER_TOO_LONG).toBool())
        throw VellmoraError(u"Risposta troppo lunga da "_s + reply->url().toString(QUrl::RemoveQuery));
    PinnedClient::throwIfFailed(reply);
}

// Gives 0 when the reply has no HTTP status, which no caller takes for success.
int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The JSON object of a 200 answer; any other status fails with the text for the user.
Json answerOf(int status, const QByteArray& body, const QUrl& address)
{
    // Broken JSON and valid JSON that is not an object, such as [], both fail here, so callers can
    // use find() on the result without checking its type.
    if (status == 200) {
        std::optional<Json> answer = parseJson(body);
        if (!answer || !answer->is_object())
            throw VellmoraError(u"Risposta non valida da "_s + address.toString(QUrl::RemoveQuery));
        return std::move(*answer);
    }
    if (status == 403) {
        // The phone's own text comes in its language.
        const QString message = jsonString(parseJson(body).value_or(Json()), "vellmoraMessage");
        throw SendException(message.isNull() ? tr(u"L'altro dispositivo non può ricevere file in questo momento."_s)
                                             : message);
    }
    // The body goes only to the log; the user sees just the code, for instance 500.
    Log::e(u"Risposta "_s + QString::number(status) + u" da "_s + address.toString(QUrl::RemoveQuery) + u": "_s
           + QString::fromUtf8(body));
    throw SendException(tr(u"L'invio è stato rifiutato (codice {a}). Riprova."_s, status));
}

// A handshake that failed before any certificate, or a connection cut in it, may be a
// LocalSend app without encryption: only such a failure is probed.
QCoro::Task<bool> speaksOnlyPlainHttp(const ConnectionError& error, const DeviceInfo& target,
                                      std::chrono::milliseconds limit)
{
    // Without an address there is nothing to probe, and an error that carries a detail is answered
    // without opening another connection.
    if (error.detail() != ConnectionError::Detail::None || !target.address)
        co_return false;
    co_return co_await answersPlainHttp(*target.address, target.port, limit);
}

// Extends the query the URL already has, so the PIN set by offer survives: ?pin=1234 becomes
// ?pin=1234&fingerprint=... when there is a token. Without a token neither the query nor the
// header is added.
QNetworkRequest jsonRequest(QUrl url, const QString& fingerprint, const std::optional<QString>& token)
{
    if (token) {
        QUrlQuery query(url);
        query.addQueryItem(u"fingerprint"_s, fingerprint);
        url.setQuery(query);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    if (token)
        request.setRawHeader("x-vellmora-token", token->toUtf8());
    return request;
}

// Tells the receiver that a send was given up: the session, or (named by none) the offer
// its user still sees. Best effort: a failure is only logged.
QCoro::Task<> tellCancelled(DeviceInfo target, std::optional<QString> sessionId, std::chrono::milliseconds limit)
{
    // Its own client: the send's connections are closed, maybe in the middle of an upload.
    PinnedClient client(target.fingerprint, limit, limit);
    // target and sessionId are held by value because this task may run detached and outlive the
    // send that started it.
    QUrl url = peerUrl(target, u"/api/localsend/v2/cancel"_s);
    if (sessionId) {
        QUrlQuery query;
        query.addQueryItem(u"sessionId"_s, *sessionId);
        url.setQuery(query);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    ReplyPtr reply(client.post(request, QByteArray()));
    limitAnswer(reply.get());
    co_await replyFinished(reply.get());
    // The failure is read rather than thrown: the send already has an outcome of its own, which a
    // lost notice must not replace.
    if (PinnedClient::failureOf(reply.get()) != PinnedClient::Failure::None)
        Log::e(u"Non riesco ad avvisare "_s + target.alias + u" dell'invio interrotto: "_s + reply->errorString());
    else
        Log::i(u"Avvisato "_s + target.alias + u" dell'invio interrotto (codice "_s
               + QString::number(statusOf(reply.get())) + u')');
    client.close();
}

} // namespace

// What the receiver has of this send: an offer it has not answered yet, a session.
struct Sender::OfferState {
    // True from the moment the offer has gone until an HTTP answer arrives. It stays true after a
    // timeout or a lost connection, which is how sendFiles knows that an offer is still to be
    // withdrawn.
    bool unanswered = false;
    bool answered = false; // the receiver answered an offer
    std::optional<QString> sessionId;
};

// tokenFor is called afresh for each send and each note, without a check, so it must hold a
// callable.
Sender::Sender(DeviceInfo self, TokenProvider tokenFor) : m_self(std::move(self)), m_tokenFor(std::move(tokenFor)) {}

// Keeps only a reference to the client, which must live until the task ends. A failure below HTTP
// comes out of throwIfConnectionFailed, any status but 200 out of answerOf.
QCoro::Task<Json> Sender::postJson(PinnedClient& client, QUrl address, Json object, QString fingerprint,
                                   std::optional<QString> token)
{
    ReplyPtr reply(client.post(jsonRequest(address, fingerprint, token), dumpJson(object)));
    limitAnswer(reply.get());
    co_await replyFinished(reply.get());
    throwIfConnectionFailed(reply.get());
    co_return answerOf(statusOf(reply.get()), reply->readAll(), address);
}

// Each turn of the loop sends the whole offer again with the same body: first without a PIN, then
// with the one just given. Only a 401 leads to another turn, and each turn passes the full
// acceptWait. The references point into the frame of sendFiles, which awaits this call.
QCoro::Task<Json> Sender::offer(PinnedClient& client, QUrl address, Json request, std::optional<QString> token,
                                const DeviceInfo& target, const SendPrompts& prompts, const SendCancel* cancel,
                                OfferState& state) const
{
    const QByteArray body = dumpJson(request);
    std::optional<QString> pin;
    for (;;) {
        // Rebuilt from the bare address on each turn, so a second PIN replaces the first instead
        // of joining it.
        QUrl url = address;
        if (pin) {
            QUrlQuery query;
            query.addQueryItem(u"pin"_s, *pin);
            url.setQuery(query);
        }
        ReplyPtr reply(
            client.postAwaitingAnswer(jsonRequest(url, m_self.fingerprint, token), body, m_limits.acceptWait));
        limitAnswer(reply.get());
        QTimer hint;
        hint.setSingleShot(true);
        // Pairs the two calls of onWaitingForAccept: an answer within acceptHint (1000 ms by
        // default) causes neither, a later one causes true and then false.
        bool waitShown = false;
        QObject::connect(&hint, &QTimer::timeout, &hint, [&] {
            waitShown = true;
            if (prompts.onWaitingForAccept)
                prompts.onWaitingForAccept(true);
        });
        QObject::connect(reply.get(), &QNetworkReply::requestSent, &hint, [&] {
            // From here on the receiver may be showing the offer; a send that fails earlier has
            // nothing to withdraw.
            state.unanswered = true;
            hint.start(m_limits.acceptHint);
        });
        co_await replyFinished(reply.get());
        hint.stop();
        // Comes before the check for a failed connection, so that the waiting display is taken
        // down on a failure too.
        if (waitShown && prompts.onWaitingForAccept)
            prompts.onWaitingForAccept(false);
        throwIfConnectionFailed(reply.get());
        state.unanswered = false;
        // Any HTTP status counts, even a 401: a peer that has answered here is not probed for
        // plain HTTP if the send fails later.
        state.answered = true;
        const int status = statusOf(reply.get());
        if (status == 401) {
            const bool wrongBefore = pin.has_value();
            Log::i(u"PIN "_s + (wrongBefore ? u"non accettato da "_s : u"chiesto da "_s) + target.alias);
            if (!prompts.askPin)
                throw SendException(tr(u"{a} chiede un PIN per ricevere i file."_s, target.alias));
            pin = co_await prompts.askPin(target.alias, wrongBefore);
            // Closing the client does not end an open PIN prompt, so a cancel made meanwhile is
            // noticed here. At this point unanswered is false and no session exists, so no cancel
            // notice follows.
            if (!pin || (cancel && cancel->isCancelled()))
                throw SendCancelled(tr(u"Invio annullato."_s));
            continue;
        }
        if (status == 429)
            throw SendException(
                tr(u"{a} non accetta altri tentativi con il PIN per ora. Aspetta qualche minuto e riprova."_s,
                   target.alias));
        // The receiver wants none of the files. The empty object passes the checks in sendFiles,
        // which then uploads nothing and ends normally.
        if (status == 204)
            co_return Json{{"sessionId", ""}, {"files", Json::object()}};
        co_return answerOf(status, reply->readAll(), address);
    }
}

QCoro::Task<void> Sender::sendFiles(DeviceInfo target, QList<SendItem> items, Progress onProgress, SendCancel* cancel,
                                    SendPrompts prompts) const
{
    // All files are checked before a connection is made, so an unreadable one ends the send with
    // nothing offered. files[i] belongs to items[i], and its size serves the offer, the upload and
    // the progress.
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
    // Declared after the client and so run before it is destroyed; otherwise a late cancel() would
    // call close() on a dead object.
    const auto forgetCancel = qScopeGuard([cancel] {
        if (cancel)
            cancel->setOnCancel({});
    });
    // A cancel ends a running request by closing the client; between requests only this check
    // notices it.
    const auto throwIfCancelled = [cancel] {
        if (cancel && cancel->isCancelled())
            throw SendCancelled(tr(u"Invio annullato."_s));
    };
    OfferState state;
    // Kept for later because co_await is not allowed inside a catch handler, and both the notice
    // and the explanation have to be awaited.
    std::exception_ptr failure;
    try {
        // Catches a cancel made before setOnCancel was called, which had no client to close.
        throwIfCancelled();
        Json offered = Json::object();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The id is the position in items, so files with equal names stay apart; the upload
            // loop builds the same id to find each token.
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
        const Json answer = co_await offer(client, prepare, std::move(request), token, target, prompts, cancel, state);

        const auto sessionIt = answer.find("sessionId");
        const auto filesIt = answer.find("files");
        if (sessionIt == answer.end() || !sessionIt->is_string() || filesIt == answer.end() || !filesIt->is_object())
            throw VellmoraError(u"Risposta non valida da "_s + prepare.toString());
        const QString sessionId = fromStd(sessionIt->get<std::string>());
        // With no files wanted there is no session to give up, so none is recorded.
        if (!filesIt->empty())
            state.sessionId = sessionId;

        qint64 sent = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const std::string id = "f" + std::to_string(i);
            const auto tokenIt = filesIt->find(id);
            // No token means the receiver does not want this file. Its size stays in total but is
            // not added to sent.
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
            // Becomes sentBefore of the next upload: after a file of 100 bytes, 50 bytes of the
            // next are reported as 150.
            sent += files[i].size();
        }
        // A cancel during the last upload still ends the call as cancelled, even if that upload
        // went through.
        throwIfCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    client.close();
    if (!failure)
        co_return;
    // The flag decides, not the type of the exception: closing the client makes the pending
    // request fail, often as a ConnectionError.
    const bool cancelled = cancel && cancel->isCancelled();
    // An offer that was refused, for instance with 403, leaves both unset, and no notice is sent.
    if (state.sessionId || state.unanswered) {
        // The user who cancelled is free at once; a failed send ends after the notice.
        if (cancelled && !cancel->awaitsNotice())
            runDetached(tellCancelled(target, state.sessionId, m_limits.cancelNotice), u"Avviso di invio interrotto"_s);
        else
            co_await tellCancelled(target, state.sessionId, m_limits.cancelNotice);
    }
    if (cancelled)
        throw SendCancelled(tr(u"Invio annullato."_s));
    co_await throwExplained(failure, target, !state.answered);
}

// Never returns normally. The ConnectionError is copied out of its handler because the probe for
// plain HTTP has to be awaited outside it.
QCoro::Task<void> Sender::throwExplained(std::exception_ptr failure, const DeviceInfo& target, bool beforeAnswer) const
{
    std::optional<ConnectionError> connection;
    try {
        std::rethrow_exception(failure);
    } catch (const ConnectionError& error) {
        connection = error;
    } catch (...) {
        // Anything else, such as a SendException or a FileSystemError, leaves unchanged.
        std::rethrow_exception(failure);
    }
    switch (connection->kind()) {
    case PinnedClient::Failure::Unanswered:
        Log::e(u"Nessuna risposta all'offerta da "_s + target.alias, *connection);
        throw SendException(
            tr(u"Su {a} nessuno ha accettato l'invio in tempo. Riprova quando qualcuno è pronto ad accettarlo."_s,
               target.alias));
    case PinnedClient::Failure::Secure:
        Log::e(u"Connessione sicura non riuscita"_s, *connection);
        // Probed only if the receiver never answered; the short-circuit spares the extra
        // connection otherwise.
        if (beforeAnswer && co_await speaksOnlyPlainHttp(*connection, target, m_limits.filesConnect))
            throw SendException(plainOnlyText(target));
        throw SendException(
            tr(u"Non riesco a stabilire una connessione sicura con {a}. Riavvia Vellmora+ su entrambi."_s,
               target.alias));
    case PinnedClient::Failure::None:
    case PinnedClient::Failure::Network: break;
    }
    Log::e(u"Invio a "_s + target.alias + u" non riuscito"_s, *connection);
    if (beforeAnswer && co_await speaksOnlyPlainHttp(*connection, target, m_limits.filesConnect))
        throw SendException(plainOnlyText(target));
    throw SendException(unreachableText(target));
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
    // Handed over only once the reply exists; until then the unique_ptr frees the file if
    // something throws.
    file.release()->setParent(reply.get());
    limitAnswer(reply.get());
    // Highest count passed on so far. Repeated, smaller or zero counts and those above size are
    // dropped, so the progress never runs backwards.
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
    // Ends the whole send, not just this file: the exception leaves the loop in sendFiles, and the
    // receiver is told that the session is given up.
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
    const QUrl address = peerUrl(target, u"/api/vellmora/v1/note"_s);
    // Held until the handler is left, so that the client is closed before the probe, which must be
    // awaited, begins.
    std::optional<ConnectionError> failure;
    try {
        ReplyPtr reply(client.post(jsonRequest(address, m_self.fingerprint, token), dumpJson(body)));
        limitAnswer(reply.get());
        co_await replyFinished(reply.get());
        throwIfConnectionFailed(reply.get());
        const int status = statusOf(reply.get());
        // A LocalSend app has no note route.
        if (status == 404)
            throw SendException(tr(u"{a} non riceve note: manda il testo come file."_s, target.alias));
        // Called only for its checks: a status other than 200, or a 200 without a JSON object,
        // throws, and the object itself is dropped.
        answerOf(status, reply->readAll(), address);
    } catch (const ConnectionError& error) {
        failure = error;
    } catch (...) {
        client.close();
        throw;
    }
    client.close();
    if (failure) {
        // Tried before the kind of failure is looked at. No earlier answer has to be ruled out,
        // since a note is a single request.
        if (co_await speaksOnlyPlainHttp(*failure, target, m_limits.noteConnect)) {
            Log::e(u"Nota a "_s + target.alias + u" non inviata"_s, *failure);
            throw SendException(plainOnlyText(target));
        }
        if (failure->kind() != PinnedClient::Failure::Network)
            throw *failure;
        Log::e(u"Nota a "_s + target.alias + u" non inviata"_s, *failure);
        throw SendException(unreachableText(target));
    }
    Log::i(u"Nota inviata a "_s + target.alias + u" ("_s + QString::number(text.size()) + u" caratteri)"_s);
}

} // namespace Core::Transfer
