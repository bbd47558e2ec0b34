#include "phone/phoneserver.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/router.h"
#include "core/log.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/uploadsessions.h"
#include "core/translations.h"
#include "phone/phonesettings.h"

#include <QDir>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Http::Router;

namespace Phone {
namespace {

const QString COMMAND_PATH = u"/api/vellmora/v1/command"_s;

} // namespace

// The phone's side of the peer routes and the quick-send inbox: its paired PCs, and the
// printed lines of what arrives.
class PhoneServer::Ports final : public Core::Transfer::PeerPort, public Core::Transfer::QuickSendPort {
public:
    explicit Ports(PhoneServer& server)
        : m_server(server), m_received(QDir(server.m_supportDir).filePath(QString::fromLatin1(RECEIVED_FOLDER)))
    {}

    bool isPaired(const Core::Identity::DeviceInfo& peer, const Token& token) const override
    {
        return m_server.isPairedPc(peer.fingerprint, token);
    }
    std::optional<QString> pairedAlias(const QString&) const override { return std::nullopt; }
    void noteReceived(const QString& alias, const QString& text) override
    {
        m_server.m_callbacks.print(Core::tr(u"Nota da {a}: {b}"_s, alias, text));
    }
    QCoro::Task<QString> receiveFolder() override
    {
        if (!QDir().mkpath(m_received))
            throw Core::FileSystemError(u"Cartella dei file ricevuti non disponibile"_s, m_received);
        co_return QString(m_received); // a copy: co_return moves from what it is given
    }
    void receiving(const QString&, const QString&) override {}
    void received(const Core::Transfer::ReceivedFile& file) override
    {
        m_server.m_callbacks.print(Core::tr(u"Ricevuto \"{a}\" ({b}) da {c}: {d}"_s, file.name,
                                            Core::formatBytes(double(file.size)), file.from, file.path));
    }
    void receiveFailed(const QString& message) override { m_server.m_callbacks.print(message); }

private:
    PhoneServer& m_server;
    QString m_received;
};

PhoneServer::PhoneServer(Core::Identity::DeviceInfo me, Core::Identity::Identity identity, QString supportDir,
                         PhoneServerCallbacks callbacks, QObject* parent)
    : QObject(parent), m_identity(identity), m_supportDir(std::move(supportDir)), m_callbacks(std::move(callbacks)),
      m_ports(std::make_unique<Ports>(*this)),
      m_peers(std::make_unique<Core::Transfer::PeerRoutes>(std::move(me), *m_ports)),
      m_inbox(std::make_unique<Core::Transfer::UploadSessions>(*m_ports, nullptr, nullptr)),
      m_router(std::make_unique<Router>())
{
    m_router->setAdmission([this](Core::Http::HttpRequest& request) { m_ports->trustIfPaired(request); });
    m_peers->addRoutes(*m_router);
    m_inbox->addRoutes(*m_router);
    m_router->add("POST", COMMAND_PATH, [this](auto& q, auto& r) { return command(q, r); });
}

PhoneServer::~PhoneServer() = default;

void PhoneServer::start(int port)
{
    m_router->start(m_identity.securityContext(), port);
    Core::Log::i(u"Telefono in ascolto sulla porta %1"_s.arg(m_router->port()));
}

int PhoneServer::port() const
{
    return m_router->port();
}

// Loads the settings at every call, so a PC paired or removed by another writer of the file counts
// at once, without a restart. A missing or empty token is refused before the disk is touched.
bool PhoneServer::isPairedPc(const QString& fingerprint, const std::optional<QString>& token) const
{
    if (!token || token->isEmpty())
        return false;
    const PhoneSettings settings = PhoneSettings::load(m_supportDir);
    const auto* pc = settings.pairedPc(fingerprint.toUpper());
    return pc && pc->token == *token;
}

// A refusal goes to the router's guard; any other failure is the phone's own, logged as a
// failed command.
QCoro::Task<> PhoneServer::command(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
{
    QString failure;
    try {
        co_await runCommand(request, response);
    } catch (const Core::UserError&) {
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        Core::Log::e(u"Comando dal PC non riuscito"_s, failure);
        Router::json(response, 500, Json{{"message", Core::toStd(Core::tr(u"Errore interno"_s))}});
    }
}

QCoro::Task<> PhoneServer::runCommand(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
{
    const Json body = co_await Router::readJson(request);
    const auto infoIt = body.find("info");
    const Json info = infoIt == body.end() || infoIt->is_null() ? Json::object() : *infoIt;
    const auto pc = Core::Identity::DeviceInfo::fromJson(info, request.peerAddressText());
    if (!isPairedPc(pc.fingerprint, Core::jsonOptString(body, "token")))
        throw Core::UserError(403, Core::tr(u"Questo dispositivo non è abbinato."_s));
    const QString kind = Core::jsonString(body, "kind");
    const QString fingerprint = pc.fingerprint.toUpper();
    Core::Log::i(u"Comando \"%1\" da %2"_s.arg(kind, pc.alias));
    if (const auto backup = Core::Schedule::parseBackupKind(kind)) {
        if (m_callbacks.startBackup)
            m_callbacks.startBackup(fingerprint, *backup);
    } else if (kind == u"refresh"_s) {
        if (m_callbacks.refresh)
            m_callbacks.refresh(fingerprint);
    } else if (kind == u"restore"_s) {
        if (m_callbacks.restore)
            m_callbacks.restore(fingerprint);
    } else {
        throw Core::UserError(400, Core::tr(u"Comando sconosciuto."_s));
    }
    Router::json(response, 200, Json::object());
}

} // namespace Phone
