// The single-instance probe against real listeners on loopback: a slow but real instance,
// one that answers something else, and ports that never get as far as an answer.
#include "core/singleinstance.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Well above any answer the tests wait for: a probe that returns sooner stopped at the
// connection limit.
constexpr auto LONG_ANSWER = 120s;
constexpr auto SHORT_CONNECT = 300ms;

// An instance that answers the show route with `status` after `delay`.
std::unique_ptr<Core::Http::HttpServer> instance(int status, std::chrono::milliseconds delay)
{
    auto handler = [status, delay](Core::Http::HttpRequest&, Core::Http::HttpResponse& response) -> QCoro::Task<> {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(delay);
        co_await qCoro(wait).waitForTimeout();
        response.send(status, "application/json", "{}");
    };
    auto server = std::make_unique<Core::Http::HttpServer>(TestSupport::testIdentity().securityContext(), handler);
    EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    return server;
}

struct ProbeResult {
    bool answered = false;
    std::chrono::milliseconds took{};
};

ProbeResult probe(int port, Core::ProbeLimits limits)
{
    QElapsedTimer clock;
    clock.start();
    const bool answered = QCoro::waitFor(Core::showExistingInstance(port, limits));
    return {answered, std::chrono::milliseconds(clock.elapsed())};
}

TEST(SingleInstance, AnInstanceThatAnswersAfterTheConnectionLimitIsFound)
{
    // The connection is quick; the answer comes later than the connection limit, as from
    // an instance busy with a backup.
    const auto server = instance(200, SHORT_CONNECT * 4);
    EXPECT_TRUE(probe(server->serverPort(), {SHORT_CONNECT, LONG_ANSWER}).answered);
}

TEST(SingleInstance, AnotherStatusIsNoInstance)
{
    const auto server = instance(404, 0ms);
    EXPECT_FALSE(probe(server->serverPort(), {SHORT_CONNECT, LONG_ANSWER}).answered);
}

TEST(SingleInstance, APortThatAcceptsButNeverSpeaksGivesUpAtTheConnectionLimit)
{
    QTcpServer silent; // accepts, never starts TLS
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const ProbeResult result = probe(silent.serverPort(), {SHORT_CONNECT, LONG_ANSWER});
    EXPECT_FALSE(result.answered);
    EXPECT_LT(result.took, LONG_ANSWER / 2);
}

TEST(SingleInstance, AnAddressThatNeverAcceptsGivesUpAtTheConnectionLimit)
{
    // A listener whose accept queue is full: the kernel drops further connection requests,
    // as a host that does not answer would.
    QTcpServer full;
    full.setListenBacklogSize(0);
    ASSERT_TRUE(full.listen(QHostAddress::LocalHost, 0));
    full.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return fillers.front()->state() == QAbstractSocket::ConnectedState; }, 20s));
    const ProbeResult result = probe(full.serverPort(), {SHORT_CONNECT, LONG_ANSWER});
    EXPECT_FALSE(result.answered);
    EXPECT_LT(result.took, LONG_ANSWER / 2);
}

} // namespace
