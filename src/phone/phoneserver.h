#pragma once
// What the PC calls on a phone, served over HTTPS with the phone's own identity: the peer
// routes (info, register, note), the quick-send inbox (files land in "ricevuti" of the
// support folder), and /api/vellmora/v1/command, accepted only from a paired PC with its
// pairing token. Lives on the event loop of the program that serves.
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/schedule/backupkind.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class Router;
} // namespace Core::Http
namespace Core::Transfer {
class PeerRoutes;
class UploadSessions;
} // namespace Core::Transfer

namespace Phone {

struct PhoneServerCallbacks {
    std::function<void(const QString& line)> print; // received files and notes
    std::function<void(const QString& pcFingerprint, Core::Schedule::BackupKind kind)> startBackup;
    std::function<void(const QString& pcFingerprint)> refresh;
    std::function<void(const QString& pcFingerprint)> restore;
};

class PhoneServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* RECEIVED_FOLDER = "ricevuti";

    PhoneServer(Core::Identity::DeviceInfo me, Core::Identity::Identity identity, QString supportDir,
                PhoneServerCallbacks callbacks, QObject* parent = nullptr);
    ~PhoneServer() override;

    // Listens on 0.0.0.0:port (0: any free port). Throws SocketError.
    void start(int port);
    int port() const;

private:
    QCoro::Task<> handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);
    class Ports;

    QCoro::Task<> command(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);
    QCoro::Task<> runCommand(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);
    bool isPairedPc(const QString& fingerprint, const std::optional<QString>& token) const;

    Core::Identity::Identity m_identity;
    QString m_supportDir;
    PhoneServerCallbacks m_callbacks;
    std::unique_ptr<Ports> m_ports;
    std::unique_ptr<Core::Transfer::PeerRoutes> m_peers;
    std::unique_ptr<Core::Transfer::UploadSessions> m_inbox;
    // Last: destroyed first, it stops serving before the routes' state goes.
    std::unique_ptr<Core::Http::Router> m_router;
};

} // namespace Phone
