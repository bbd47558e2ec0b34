/*
 * Drives PinnedConnection against a local HTTPS server whose handler misbehaves on request,
 * depending on the path. Tests send through capture(), which turns the answer or the exception of
 * a request into an Outcome that can be inspected afterwards. The server counts accepted TCP
 * connections and the handler counts calls; comparing the two shows whether a connection was kept,
 * replaced or used for a second try. A timer serves as the gate that holds an answer back until
 * the test lets it go.
 */
#include "core/transfer/pinnedconnection.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/identity/identity.h"
#include "tests/support/plainlistener.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Http::HttpLimits;
using Core::Http::HttpRequest;
using Core::Http::HttpResponse;
using Core::Http::HttpServer;
using Core::Transfer::BodyReadError;
using Core::Transfer::ConnectionError;
using Core::Transfer::PinnedClient;
using Core::Transfer::PinnedConnection;
using Answer = PinnedConnection::Answer;

namespace {

// Counts the TCP connections it accepts.
class CountingServer : public HttpServer {
public:
    using HttpServer::HttpServer;
    // Starts at zero with each new server, so a test that calls start() again counts afresh.
    int accepted = 0;

protected:
    // The descriptor must still go to the base class, which does the serving; counting alone would
    // leave the client without an answer.
    void incomingConnection(qintptr descriptor) override
    {
        ++accepted;
        HttpServer::incomingConnection(descriptor);
    }
};

// Result of one request: capture() fills either the answer or the error, never both.
struct Outcome {
    std::optional<Answer> answer;
    std::exception_ptr error;

    // Rethrows the stored exception to sort it by type. An empty result has two meanings, no error
    // or an error that is not a ConnectionError, so tests check the answer as well.
    std::optional<PinnedClient::Failure> failure() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ConnectionError& e) {
            return e.kind();
        } catch (...) {}
        return std::nullopt;
    }
    // BodyReadError is a kind of ConnectionError, so a failed body makes this true and also gives
    // failure() a value.
    bool bodyFailed() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const BodyReadError&) {
            return true;
        } catch (...) {}
        return false;
    }
};

// Takes the task by value, so it lives in this coroutine's frame until it ends. QCoro tasks start
// at once: the request is already under way when capture() is called, even if nobody waits yet.
QCoro::Task<Outcome> capture(QCoro::Task<Answer> task)
{
    Outcome outcome;
    try {
        Answer answer = co_await task;
        outcome.answer = std::move(answer);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

HttpLimits testLimits()
{
    HttpLimits limits = HttpLimits::defaults();
    // Longer than the 300 ms limits some tests give the client, so that there the client gives up
    // first.
    limits.idleTimeout = 5s;
    return limits;
}

class PinnedConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Single shot, so that one start() lets the held handler go once and the timer is then
        // idle for the next round.
        m_gate.setSingleShot(true);
        start(testLimits());
    }
    void TearDown() override
    {
        m_gate.start(0); // lets a held handler finish before the server goes
        TestSupport::waitUntil([&] { return m_held == 0; }, 5s);
    }

    // Replaces the running server. Port 0 lets the system choose a free one, so addresses from
    // url() made before this call are out of date after it.
    void start(HttpLimits limits)
    {
        m_server = std::make_unique<CountingServer>(
            TestSupport::testIdentity().securityContext(),
            [this](HttpRequest& q, HttpResponse& r) { return serve(q, r); }, limits);
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    }

    // "/echo" keeps the body and answers its length; "/close" also asks to close the
    // connection; "/flaky" drops the connection once when m_dropNext is set; "/hold"
    // waits for m_gate; "/answer?size=N" answers N bytes.
    QCoro::Task<> serve(HttpRequest& request, HttpResponse& response)
    {
        // Counted before the connection may be dropped, so a request that is dropped and sent
        // again counts twice.
        ++m_calls;
        // The path is compared first, so the flag is used up only by "/flaky". exchange() clears
        // it in the same step, and the repeated request then goes through to the normal answer.
        if (request.path() == u"/flaky"_s && std::exchange(m_dropNext, false)) {
            request.abortConnection();
            co_return;
        }
        if (request.path() == u"/answer"_s) {
            response.send(200, "application/octet-stream", QByteArray(request.queryValue(u"size"_s).toLongLong(), 'a'));
            co_return;
        }
        m_received = co_await request.readAll(64 * 1024 * 1024);
        if (request.path() == u"/hold"_s) {
            // Raised only after the whole body has been read, so m_held == 1 tells a test that the
            // request is sent and just the answer is due.
            ++m_held;
            co_await qCoro(&m_gate, &QTimer::timeout);
            --m_held;
        }
        if (request.path() == u"/close"_s)
            response.setClose();
        response.send(201, "text/plain", QByteArray::number(m_received.size()));
    }

    QUrl url(const QString& target) const
    {
        return QUrl(u"https://127.0.0.1:%1%2"_s.arg(m_server->serverPort()).arg(target));
    }

    // waitFor() runs the event loop until the request ends. Client and server share this thread,
    // so a blocking wait would stop the server too.
    static Outcome post(PinnedConnection& connection, const QUrl& url, const QByteArray& body)
    {
        return QCoro::waitFor(capture(connection.request("POST", url, {{"Content-Type", "text/plain"}}, body)));
    }
    // The first time is for connecting, TLS handshake included, the second for waiting on the
    // peer; tests that need one of them short build their own connection.
    static std::unique_ptr<PinnedConnection>
    connection(const QString& fingerprint = TestSupport::testIdentity().fingerprint())
    {
        return std::make_unique<PinnedConnection>(fingerprint, 5s, 5s);
    }

    std::unique_ptr<CountingServer> m_server;
    // Body of the last request that was read to its end; empty while none has arrived.
    QByteArray m_received;
    int m_calls = 0;
    int m_held = 0;
    bool m_dropNext = false;
    // Declared after m_server and therefore destroyed before it; TearDown() empties m_held first,
    // so no handler still waits on the timer by then.
    QTimer m_gate;
};

TEST_F(PinnedConnectionTest, StreamsAFileByteExactOverOneKeptAliveConnection)
{
    QTemporaryDir dir;
    QByteArray content(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    // The first term repeats every 256 bytes and the second changes every 512, so byte 0 is 0 and
    // byte 512 is 1. Neighbouring blocks that were swapped, lost or doubled would show in the
    // comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) ^ (i >> 9));
    TestSupport::writeFile(dir.filePath(u"f.bin"_s), content);
    QFile file(dir.filePath(u"f.bin"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    auto c = connection();
    QList<qint64> reports;
    const PinnedConnection::Headers headers{{"Content-Length", QByteArray::number(content.size())}};
    const Outcome streamed = QCoro::waitFor(
        capture(c->request("POST", url(u"/echo?x=1"_s), headers, &file, content.size(),
                           [&](qint64 sent) { reports.append(sent); })));
    ASSERT_TRUE(streamed.answer) << streamed.failure().has_value();
    EXPECT_EQ(streamed.answer->status, 201);
    EXPECT_EQ(streamed.answer->body, QByteArray::number(content.size()));
    EXPECT_TRUE(m_received == content);
    ASSERT_FALSE(reports.isEmpty());
    // Reports are running totals, not the size of each piece: they never go down and the last one
    // equals the file size.
    EXPECT_EQ(reports.last(), content.size());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    // Bodies of 0, 1000, 2000 and 3000 bytes; the first checks that an empty body also leaves the
    // connection usable.
    for (int i = 0; i < 4; ++i) {
        const Outcome small = post(*c, url(u"/echo"_s), QByteArray(i * 1000, 'b'));
        ASSERT_TRUE(small.answer);
        EXPECT_EQ(small.answer->body, QByteArray::number(i * 1000));
    }
    // Five requests, one accepted connection: each answer was read to its end and the connection
    // used again.
    EXPECT_EQ(m_server->accepted, 1);
}

TEST_F(PinnedConnectionTest, FailsBelowHttpWithTheRightKind)
{
    QTcpServer silent; // accepts, never answers the TLS handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    enum class Peer { Server, Nothing, Silent };
    struct Case {
        const char* name;
        Peer peer;
        bool pinned;
        PinnedClient::Failure failure;
    };
    const Case cases[] = {
        {"certificate not the pinned one", Peer::Server, false, PinnedClient::Failure::Secure},
        {"nothing listening", Peer::Nothing, true, PinnedClient::Failure::Network},
        {"handshake not answered in time", Peer::Silent, true, PinnedClient::Failure::Network},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // freePort() gives a port where nothing listens, for the refused connection; the silent
        // server does accept TCP, so there only the time limit can end the attempt.
        const quint16 port = k.peer == Peer::Server   ? m_server->serverPort()
                             : k.peer == Peer::Silent ? silent.serverPort()
                                                      : TestSupport::freePort();
        // The 300 ms cover the handshake as well, which is what ends the silent case; the 5 s
        // limit plays no part in it.
        PinnedConnection c(k.pinned ? TestSupport::testIdentity().fingerprint() : QString(64, u'0'), 300ms, 5s);
        const Outcome outcome = post(c, QUrl(u"https://127.0.0.1:%1/echo"_s.arg(port)), "x");
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.failure(), k.failure);
        // Also holds for the wrong certificate: the pin is checked before any of the request
        // reaches the handler.
        EXPECT_EQ(m_received, QByteArray());
    }
}

TEST_F(PinnedConnectionTest, RefusesAUrlThatIsNotHttpsBeforeSendingAnything)
{
    TestSupport::PlainListener listener;
    const auto c = connection();
    const QUrl clear(u"http://127.0.0.1:%1/api/localsend/v2/upload?token=t"_s.arg(listener.port()));
    const Outcome outcome = post(*c, clear, "x");
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.failure(), PinnedClient::Failure::Secure);
    EXPECT_EQ(listener.connections(), 0);
    // The connection still serves https.
    EXPECT_EQ(post(*c, url(u"/echo"_s), "y").answer.value_or(Answer{}).status, 201);
}

TEST_F(PinnedConnectionTest, ReplacesAConnectionTheServerClosed)
{
    struct Case {
        const char* name;
        QString first;
        QString second;
        std::chrono::milliseconds serverIdle;
        bool waitForServerClose;
        int calls;
    };
    // The last column counts handler calls. With "/flaky" there are three: the first request, the
    // second one dropped, and the same one sent again on a new connection.
    const Case cases[] = {
        {"answer asked to close", u"/close"_s, u"/echo"_s, 5s, false, 2},
        {"idle connection dropped by the server", u"/echo"_s, u"/echo"_s, 300ms, true, 2},
        {"reused connection dropped before the answer", u"/echo"_s, u"/flaky"_s, 5s, false, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HttpLimits limits = testLimits();
        limits.idleTimeout = k.serverIdle;
        start(limits);
        // The counter belongs to the fixture and not to the server, so start() does not reset it.
        m_calls = 0;
        auto c = connection();
        ASSERT_TRUE(post(*c, url(k.first), "one").answer);
        if (k.waitForServerClose) {
            // Waits until the server has let the idle connection go, so that the second request
            // really meets a closed one.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return m_server->connectionCount() == 0; }));
        }
        // Set in every round but used up only by "/flaky"; in the other rows it has no effect.
        m_dropNext = true;
        const Outcome second = post(*c, url(k.second), "second");
        ASSERT_TRUE(second.answer) << second.failure().has_value();
        EXPECT_EQ(second.answer->body, "6");
        // One connection for the first request and one replacement, whichever way the first was
        // lost. The caller sees just the answer, "6" for the six bytes of "second".
        EXPECT_EQ(m_server->accepted, 2);
        EXPECT_EQ(m_calls, k.calls);
    }
}

TEST_F(PinnedConnectionTest, RefusesAnAnswerBeyondTheCap)
{
    struct Case {
        qint64 size;
        bool accepted;
    };
    // The cap is inclusive: exactly MAX_ANSWER_BYTES is accepted and one byte more is refused.
    for (const Case k :
         {Case{PinnedConnection::MAX_ANSWER_BYTES, true}, Case{PinnedConnection::MAX_ANSWER_BYTES + 1, false}}) {
        SCOPED_TRACE(k.size);
        auto c = connection();
        const Outcome outcome = QCoro::waitFor(
            capture(c->request("GET", url(u"/answer?size=%1"_s.arg(k.size)), {}, nullptr, 0)));
        EXPECT_EQ(outcome.answer.has_value(), k.accepted);
        if (k.accepted) {
            EXPECT_EQ(outcome.answer->body.size(), k.size);
        } else {
            EXPECT_EQ(outcome.failure(), PinnedClient::Failure::Network);
        }
    }
}

TEST_F(PinnedConnectionTest, ABodyThatFailsIsTheBodysFaultAndTheConnectionRecovers)
{
    QByteArray bytes(1000, 'c');
    QBuffer shortBuffer(&bytes);
    ASSERT_TRUE(shortBuffer.open(QIODevice::ReadOnly));
    QBuffer unopened(&bytes); // read() fails with -1
    struct Case {
        const char* name;
        QIODevice* body;
    };
    auto c = connection();
    ASSERT_TRUE(post(*c, url(u"/echo"_s), "warm").answer);
    for (const Case& k : {Case{"shorter than announced", &shortBuffer}, Case{"unreadable", &unopened}}) {
        SCOPED_TRACE(k.name);
        // Announces 2000 bytes. The first buffer ends after 1000 and the second cannot be read at
        // all, so neither request can be completed on its connection.
        const Outcome failed = QCoro::waitFor(capture(c->request("POST", url(u"/echo"_s), {}, k.body, 2000)));
        EXPECT_FALSE(failed.answer);
        EXPECT_TRUE(failed.bodyFailed());
        EXPECT_EQ(failed.failure(), PinnedClient::Failure::Network);
        const Outcome next = post(*c, url(u"/echo"_s), "next");
        ASSERT_TRUE(next.answer);
        EXPECT_EQ(next.answer->body, "4");
    }
    // "warm" opens the first connection and the short body ruins it; "next" opens the second,
    // which the unreadable body ruins; the last "next" opens the third.
    EXPECT_EQ(m_server->accepted, 3);
}

TEST_F(PinnedConnectionTest, OneRequestAtATime)
{
    auto c = connection();
    std::exception_ptr firstFailure;
    // Already running when the next line is reached, though nothing has waited for it, so the
    // second request finds the connection busy.
    auto first = TestSupport::captureFailure(c->request("POST", url(u"/echo"_s), {}, "first"), &firstFailure);
    // A second request is a mistake of the caller, hence logic_error and not ConnectionError. It
    // must leave the first one untouched.
    EXPECT_TRUE(TestSupport::waitForFailure<std::logic_error>(c->request("POST", url(u"/echo"_s), {}, "second")));
    EXPECT_FALSE(QCoro::waitFor(std::move(first)));
    EXPECT_EQ(m_received, "first");
}

TEST_F(PinnedConnectionTest, CloseOrDestructionFailsTheRequestInFlight)
{
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "close, then delete" : "delete");
        auto c = connection();
        auto pending = capture(c->request("POST", url(u"/hold"_s), {}, "held"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return m_held == 1; }));
        if (closeFirst)
            c->close();
        // In the first round this destroys a connection that is already closed, in the second one
        // with a request still open; both must end the request the same way.
        c.reset();
        EXPECT_FALSE(pending.isReady()); // resumed on a later turn, never from inside close()
        const Outcome outcome = QCoro::waitFor(std::move(pending));
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.failure(), PinnedClient::Failure::Network);
        // Lets the server's handler finish, so that the next round starts from m_held == 0 and its
        // wait for 1 is meaningful.
        m_gate.start(0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return m_held == 0; }));
    }
}

TEST_F(PinnedConnectionTest, TimesOutWhenTheAnswerDoesNotCome)
{
    // Connecting has 5 s and the wait for the answer 300 ms, so the failure comes from the second
    // limit. The handler stays held until TearDown() opens the gate.
    PinnedConnection c(TestSupport::testIdentity().fingerprint(), 5s, 300ms);
    const Outcome outcome = post(c, url(u"/hold"_s), "held");
    EXPECT_EQ(outcome.failure(), PinnedClient::Failure::Network);
}

} // namespace
