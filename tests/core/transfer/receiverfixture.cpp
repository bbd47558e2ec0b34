#include "receiverfixture.h"

#include "core/errors.h"
#include "core/transfer/uploadsessions.h"
#include "tests/support/testidentity.h"

#include <QDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Identity::DeviceInfo;

void ReceiverFixture::SetUp()
{
    QDir().mkpath(backupRoot());
    QDir().mkpath(receiveRoot());
    m_now = QDateTime::currentDateTime();
    Core::Transfer::ReceiverCallbacks c;
    const QHash<QString, QPair<QString, QString>> paired = {{PHONE_A, {TOKEN_A, u"Pixel"_s}}, {PHONE_B, {TOKEN_B, u"Galaxy"_s}}};
    c.authorize = [paired](const DeviceInfo& peer, const std::optional<QString>& token) {
        return token && paired.contains(peer.fingerprint) && paired.value(peer.fingerprint).first == *token;
    };
    c.pairedAlias = [paired](const QString& fingerprint) -> std::optional<QString> {
        if (!paired.contains(fingerprint))
            return std::nullopt;
        return paired.value(fingerprint).second;
    };
    c.destination = [this]() -> QCoro::Task<QString> { co_return receiveRoot(); };
    c.backupDestination = [this]() -> QCoro::Task<QString> {
        if (!m_backupAvailable)
            throw Core::FileSystemError(u"Disco non collegato"_s, backupRoot());
        co_return m_backupRootOverride.value_or(backupRoot());
    };
    c.onActivity = [this](const Core::Transfer::BackupActivity& a) { m_activities.append(a); };
    c.configFor = [](const QString&, const std::optional<QString>&, const QUrlQuery&) { return std::optional<Json>(); };
    c.onStatus = [this](const QString& m) { m_statuses.append(m); };
    c.onNote = [](const QString&, const QString&) {};
    c.onPair = [](Json, QString, QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    c.onReceived = [this](const Core::Transfer::ReceivedFile& f) { m_received.append(f); };
    c.onShow = [] {};
    c.onReceiving = [this](const QString& alias, const QString& name) { m_receiving.append(alias + u'|' + name); };
    c.restoreFolderFor = [this, paired](QString fingerprint, std::optional<QString> token,
                                        QString) -> QCoro::Task<std::optional<QString>> {
        if (!token || !paired.contains(fingerprint) || paired.value(fingerprint).first != *token)
            co_return std::nullopt;
        co_return phoneFolder(paired.value(fingerprint).second);
    };
    DeviceInfo pc;
    pc.alias = u"PC di prova"_s;
    pc.fingerprint = TestSupport::testIdentity().fingerprint();
    m_receiver = std::make_unique<Core::Transfer::Receiver>(pc, TestSupport::testIdentity(), std::move(c), m_indexStore);
    m_receiver->uploads().setClock([this] { return m_now; });
    m_receiver->start(0);
}

void ReceiverFixture::TearDown() { m_receiver.reset(); }

Json ReceiverFixture::json(const HttpsClient::Response& r)
{
    return Core::parseJson(r.body).value_or(Json());
}

Json ReceiverFixture::file(const QString& name, qint64 size, const QString& modified, const QString& original)
{
    Json f = {{"id", "x"}, {"fileName", name.toStdString()}, {"size", size}, {"fileType", "application/octet-stream"}};
    Json metadata = Json::object();
    if (!modified.isEmpty())
        metadata["modified"] = modified.toStdString();
    if (!original.isEmpty())
        metadata["original"] = original.toStdString();
    if (!metadata.empty())
        f["metadata"] = metadata;
    return f;
}

HttpsClient::Response ReceiverFixture::prepare(const Json& files, bool backup, const QString& fingerprint,
                                               const QString& token, const QString& alias)
{
    return client().post("/api/localsend/v2/prepare-upload", Core::dumpJson(prepareBody(files, backup, fingerprint, token, alias)));
}

Json ReceiverFixture::prepareBody(const Json& files, bool backup, const QString& fingerprint, const QString& token,
                                  const QString& alias)
{
    Json body = {{"info", {{"alias", alias.toStdString()}, {"version", "2.1"}, {"deviceModel", "Test"},
                           {"deviceType", "mobile"}, {"fingerprint", fingerprint.toStdString()}, {"port", 53317},
                           {"protocol", "https"}, {"download", false}}},
                 {"files", files}};
    Json extension = {{"token", token.toStdString()}};
    if (backup)
        extension["mode"] = "backup";
    body["vellmora"] = extension;
    return body;
}

QByteArray ReceiverFixture::uploadTarget(const QString& session, const QString& fileId, const QString& token,
                                         std::optional<qint64> offset)
{
    QUrlQuery q;
    q.addQueryItem(u"sessionId"_s, session);
    q.addQueryItem(u"fileId"_s, fileId);
    q.addQueryItem(u"token"_s, token);
    if (offset)
        q.addQueryItem(u"offset"_s, QString::number(*offset));
    return "/api/localsend/v2/upload?" + q.toString(QUrl::FullyEncoded).toUtf8();
}

HttpsClient::Response ReceiverFixture::upload(const QString& session, const QString& fileId, const QString& token,
                                              const QByteArray& body, std::optional<qint64> offset)
{
    return client().post(uploadTarget(session, fileId, token, offset), body);
}

HttpsClient::Response ReceiverFixture::cancel(const QString& session, bool done)
{
    QByteArray target = "/api/localsend/v2/cancel?sessionId=" + session.toUtf8();
    if (done)
        target += "&vellmora=done";
    return client().post(target, {});
}
