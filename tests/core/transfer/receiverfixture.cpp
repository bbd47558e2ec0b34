/*
 * Builds the receiving end for the transfer tests: SetUp creates the folders, plugs one Ports
 * object into the receiver's port slots and starts it, and TearDown destroys it. Requests travel
 * over HttpsClient to the port the receiver got, and what the receiver reports comes back through
 * Ports into the fixture's lists, which tests read. Ports keeps a reference to the fixture, so
 * switches such as m_backupAvailable count from the next call on. The request helpers build
 * LocalSend v2 bodies and query strings with the "vellmora" extras added.
 */
#include "receiverfixture.h"

#include "core/errors.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/pairingroutes.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/restoreservice.h"
#include "core/transfer/uploadsessions.h"
#include "tests/support/testidentity.h"

#include <QDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Identity::DeviceInfo;

// One object stands behind the five port interfaces, so uploads and restores are answered from the
// same pairing table. As a nested type it may use the fixture's protected members.
struct ReceiverFixture::Ports final : Core::Transfer::PeerPort,
                                      Core::Transfer::QuickSendPort,
                                      Core::Transfer::BackupPort,
                                      Core::Transfer::PairingPort,
                                      Core::Transfer::RestorePort {
    using Token = Core::Transfer::PairedPeers::Token;
    explicit Ports(ReceiverFixture& f) : f(f) {}

    static const QHash<QString, QPair<QString, QString>>& pairedPhones()
    {
        // Built on the first call and then shared by later fixtures. It maps a fingerprint to
        // token and alias, so PHONE_A gives {"token-a", "Pixel"}.
        static const QHash<QString, QPair<QString, QString>> paired = {{PHONE_A, {TOKEN_A, u"Pixel"_s}},
                                                                       {PHONE_B, {TOKEN_B, u"Galaxy"_s}}};
        return paired;
    }

    bool isPaired(const DeviceInfo& peer, const Token& token) const override
    {
        // The token is tested first, as an absent one must not be dereferenced. contains() matters
        // too: value() on an unknown fingerprint gives an empty pair, which an empty token would
        // match.
        return token && pairedPhones().contains(peer.fingerprint)
               && pairedPhones().value(peer.fingerprint).first == *token;
    }
    std::optional<QString> pairedAlias(const QString& fingerprint) const override
    {
        if (!pairedPhones().contains(fingerprint))
            return std::nullopt;
        return pairedPhones().value(fingerprint).second;
    }
    void noteReceived(const QString&, const QString&) override {}
    QCoro::Task<QString> receiveFolder() override { co_return f.receiveRoot(); }
    // Joined as "Pixel|a.jpg", so a test can compare one string for each report.
    void receiving(const QString& alias, const QString& name) override { f.m_receiving.append(alias + u'|' + name); }
    void received(const Core::Transfer::ReceivedFile& file) override { f.m_received.append(file); }
    void receiveFailed(const QString& message) override { f.m_statuses.append(message); }
    QCoro::Task<QString> backupFolder() override
    {
        // This is a coroutine, so the exception is kept in the task and reaches whoever awaits it.
        if (!f.m_backupAvailable)
            throw Core::FileSystemError(u"Disco non collegato"_s, f.backupRoot());
        // Read at each call, so a test can move the backup folder while the receiver runs.
        co_return f.m_backupRootOverride.value_or(f.backupRoot());
    }
    void activityChanged(const Core::Transfer::BackupActivity& a) override { f.m_activities.append(a); }
    void storeRefused(const QString& message) override { f.m_statuses.append(message); }
    bool windowless() const override { return false; }
    QCoro::Task<std::optional<Json>> pair(Json, QString, QString) override { co_return std::nullopt; }
    std::optional<Json> configFor(const QString&, const Token&, const QUrlQuery&) override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> restoreFolderFor(QString fingerprint, Token token, QString) override
    {
        // The same rule as isPaired(). The folder then follows from the alias in the table, and
        // the unnamed last argument is not used.
        if (!token || !pairedPhones().contains(fingerprint) || pairedPhones().value(fingerprint).first != *token)
            co_return std::nullopt;
        co_return f.phoneFolder(pairedPhones().value(fingerprint).second);
    }

    ReceiverFixture& f;
};

void ReceiverFixture::SetUp()
{
    QDir().mkpath(backupRoot());
    QDir().mkpath(receiveRoot());
    m_now = QDateTime::currentDateTime();
    m_ports = std::make_shared<Ports>(*this);
    DeviceInfo pc;
    pc.alias = u"PC di prova"_s;
    pc.fingerprint = TestSupport::testIdentity().fingerprint();
    // These arguments carry no ownership, so m_ports has to stay alive as long as the receiver.
    Core::Transfer::ReceiverPorts groups{*m_ports, *m_ports, m_ports.get(), m_ports.get(), m_ports.get()};
    groups.indexStore = m_indexStore;
    m_receiver = std::make_unique<Core::Transfer::Receiver>(pc, TestSupport::testIdentity(), std::move(groups));
    // Set before start(), so no request meets the real clock. Upload sessions then see time pass
    // only when a test changes m_now.
    m_receiver->uploads().setClock([this] { return m_now; });
    // Port 0 lets the system pick a free port, which client() reads back.
    m_receiver->start(0);
}

void ReceiverFixture::TearDown()
{
    // Done here and not left to the destructor: the recording lists are declared after m_receiver,
    // so they would be destroyed before it.
    m_receiver.reset();
}

Json ReceiverFixture::json(const HttpsClient::Response& r)
{
    // A body that does not parse becomes a null Json without a failure here, so the test's own
    // checks have to notice it.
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
    // A file without dates is sent with no "metadata" key at all, not with an empty object.
    if (!metadata.empty())
        f["metadata"] = metadata;
    return f;
}

HttpsClient::Response ReceiverFixture::prepare(const Json& files, bool backup, const QString& fingerprint,
                                               const QString& token, const QString& alias)
{
    return client().post("/api/localsend/v2/prepare-upload",
                         Core::dumpJson(prepareBody(files, backup, fingerprint, token, alias)));
}

Json ReceiverFixture::prepareBody(const Json& files, bool backup, const QString& fingerprint, const QString& token,
                                  const QString& alias)
{
    Json body = {{"info",
                  {{"alias", alias.toStdString()},
                   {"version", "2.1"},
                   {"deviceModel", "Test"},
                   {"deviceType", "mobile"},
                   {"fingerprint", fingerprint.toStdString()},
                   {"port", 53317},
                   {"protocol", "https"},
                   {"download", false}}},
                 {"files", files}};
    // The token is sent for quick sends too; only "mode" marks a backup.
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
    // Left out unless given, so a request without an offset differs from one with offset=0.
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
    // The session id is appended as it is, so it must hold only characters that may stand in a
    // query.
    QByteArray target = "/api/localsend/v2/cancel?sessionId=" + session.toUtf8();
    if (done)
        target += "&vellmora=done";
    return client().post(target, {});
}
