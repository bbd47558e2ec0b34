/*
 * The constructor blocks until the identity is ready and copies its fingerprint into the
 * descriptor. serveCommands() starts a server with the same identity and adds the port, so info()
 * is complete only after that call. Each request then goes through handle(), which fills the list
 * that commands() returns.
 */
#include "tests/pc/commandphone.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// QCoro::waitFor needs a result that can be built empty.
QCoro::Task<std::unique_ptr<Core::Identity::Identity>> makeIdentity(QString folder)
{
    // The folder is a by-value parameter, so the coroutine keeps its own copy while it is
    // suspended here.
    auto identity = co_await Core::Identity::Identity::loadOrCreateIn(folder);
    co_return std::make_unique<Core::Identity::Identity>(std::move(identity));
}

} // namespace

CommandPhone::CommandPhone(const QString& folder, const QString& alias)
    : m_identity(QCoro::waitFor(makeIdentity(folder)))
{
    m_info.alias = alias;
    m_info.version = u"2.1"_s;
    m_info.deviceModel = u"Pixel"_s;
    m_info.deviceType = u"mobile"_s;
    m_info.fingerprint = m_identity->fingerprint();
    m_info.address = u"127.0.0.1"_s;
}

CommandPhone::~CommandPhone()
{
    // The server's handler captures this, so connections are closed while the members still exist.
    // There is no server if serveCommands() was not called.
    if (m_server)
        m_server->closeAll();
}

void CommandPhone::serveCommands()
{
    m_server = std::make_unique<Core::Http::HttpServer>(m_identity->securityContext(),
                                                        [this](Core::Http::HttpRequest& request,
                                                               Core::Http::HttpResponse& response) {
                                                            return handle(request, response);
                                                        });
    // Port 0 lets the system pick a free one, so the real number is known only after listen()
    // succeeds.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test phone: no port");
    m_info.port = m_server->serverPort();
}

QCoro::Task<> CommandPhone::handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
{
    // The limit is 1,048,576 bytes.
    const QByteArray body = co_await request.readAll(1 << 20);
    if (request.path() == u"/api/vellmora/v1/command"_s && request.method() == "POST") {
        // A body that is not valid JSON is not recorded, yet it gets the same answer status.
        if (const auto json = Core::parseJson(body))
            m_commands << *json;
        response.send(m_answerStatus, "application/json", "{}");
    } else {
        response.send(404, "application/json", "{}");
    }
}
