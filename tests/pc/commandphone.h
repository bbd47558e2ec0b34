#pragma once
// A paired phone for the controller tests: its own throwaway identity and descriptor, and a
// small HTTPS server (the project's own) that records the commands the PC sends it.
#include "core/http/httpserver.h"
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/jsonutil.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
} // namespace Core::Http

class CommandPhone {
public:
    // Creates the identity in `folder` (a fresh certificate and key).
    CommandPhone(const QString& folder, const QString& alias);
    ~CommandPhone();

    const Core::Identity::DeviceInfo& info() const { return m_info; }
    const Core::Identity::Identity& identity() const { return *m_identity; }

    // Starts the command route on a free loopback port; info() then carries the address.
    void serveCommands();
    void setAnswerStatus(int status) { m_answerStatus = status; }
    const QList<Core::Json>& commands() const { return m_commands; }

private:
    QCoro::Task<> handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);

    std::unique_ptr<Core::Identity::Identity> m_identity;
    Core::Identity::DeviceInfo m_info;
    std::unique_ptr<Core::Http::HttpServer> m_server;
    int m_answerStatus = 200;
    QList<Core::Json> m_commands;
};
