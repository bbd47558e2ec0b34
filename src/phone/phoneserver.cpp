#include "phone/phoneserver.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/log.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "phone/phonesettings.h"

#include <QDir>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::Receiver;

namespace Phone {
namespace {

const QString COMMAND_PATH = u"/api/vellmora/v1/command"_s;

} // namespace

PhoneServer::PhoneServer(Core::Identity::DeviceInfo me, Core::Identity::Identity identity, QString supportDir,
                         PhoneServerCallbacks callbacks, QObject* parent)
    : QObject(parent), m_identity(identity), m_supportDir(std::move(supportDir)), m_callbacks(std::move(callbacks))
{
    Core::Transfer::ReceiverCallbacks cb;
    cb.authorize = [this](const Core::Identity::DeviceInfo& peer, const std::optional<QString>& token) {
        return isPairedPc(peer.fingerprint, token);
    };
    const QString received = QDir(m_supportDir).filePath(QString::fromLatin1(RECEIVED_FOLDER));
    cb.destination = [received]() -> QCoro::Task<QString> {
        if (!QDir().mkpath(received))
            throw Core::FileSystemError(u"Cartella dei file ricevuti non disponibile"_s, received);
        co_return received;
    };
    // A phone keeps no backups of others.
    cb.backupDestination = [received]() -> QCoro::Task<QString> {
        throw Core::FileSystemError(u"Il telefono non riceve backup"_s, received);
        co_return QString();
    };
    cb.onActivity = [](const Core::Transfer::BackupActivity&) {};
    cb.configFor = [](const QString&, const std::optional<QString>&, const QUrlQuery&) { return std::nullopt; };
    cb.onStatus = [this](const QString& message) { m_callbacks.print(message); };
    cb.onNote = [this](const QString& alias, const QString& text) {
        m_callbacks.print(Core::tr(u"Nota da {a}: {b}"_s, alias, text));
    };
    cb.onReceived = [this](const Core::Transfer::ReceivedFile& file) {
        m_callbacks.print(Core::tr(u"Ricevuto \"{a}\" ({b}) da {c}: {d}"_s, file.name,
                                   Core::formatBytes(double(file.size)), file.from, file.path));
    };
    cb.onShow = [] {};
    cb.onReceiving = [](const QString&, const QString&) {};
    // It keeps no backups, so its index store stays empty.
    m_receiver = std::make_unique<Receiver>(me, m_identity, cb, std::make_shared<Core::Transfer::BackupIndexStore>());
    // Only the routes a phone serves; the PC's own routes answer 404 here.
    for (Receiver::Route route : {Receiver::Route::Pair, Receiver::Route::Config, Receiver::Route::RestoreIndex,
                                  Receiver::Route::List, Receiver::Route::Download, Receiver::Route::Show})
        m_receiver->setRouteHandler(route, {});
}

PhoneServer::~PhoneServer()
{
    if (m_server)
        m_server->closeAll();
}

void PhoneServer::start(int port)
{
    m_server = new Core::Http::HttpServer(
        m_identity.securityContext(), [this](auto& q, auto& r) { return handle(q, r); },
        Core::Http::HttpLimits::defaults(), this);
    if (!m_server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        const QString reason = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        throw Core::SocketError(u"porta %1 non disponibile: %2"_s.arg(port).arg(reason));
    }
    Core::Log::i(u"Telefono in ascolto sulla porta %1"_s.arg(m_server->serverPort()));
}

int PhoneServer::port() const { return m_server ? m_server->serverPort() : 0; }

bool PhoneServer::isPairedPc(const QString& fingerprint, const std::optional<QString>& token) const
{
    if (!token || token->isEmpty())
        return false;
    const PhoneSettings settings = PhoneSettings::load(m_supportDir);
    const auto* pc = settings.pairedPc(fingerprint.toUpper());
    return pc && pc->token == *token;
}

QCoro::Task<> PhoneServer::handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
{
    if (request.path() != COMMAND_PATH || request.method() != "POST") {
        co_await m_receiver->handle(request, response);
        co_return;
    }
    m_receiver->trustIfPaired(request);
    std::optional<Core::UserError> refused;
    QString failure;
    try {
        co_await command(request, response);
    } catch (const Core::UserError& e) {
        refused = e;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (refused) {
        const std::string message = Core::toStd(refused->message());
        Receiver::json(response, refused->status(), Json{{"message", message}, {"vellmoraMessage", message}});
    } else if (!failure.isNull()) {
        Core::Log::e(u"Comando dal PC non riuscito"_s, failure);
        Receiver::json(response, 500, Json{{"message", Core::toStd(Core::tr(u"Errore interno"_s))}});
    }
}

QCoro::Task<> PhoneServer::command(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
{
    const Json body = co_await Receiver::readJson(request);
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
    Receiver::json(response, 200, Json::object());
}

} // namespace Phone
