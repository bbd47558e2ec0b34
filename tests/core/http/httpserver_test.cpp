/*
 * Runs a real HttpServer on a loopback port and speaks to it over TLS with raw clients, the
 * httpsRequest helper and curl. The server hands each accepted request to the serve coroutine,
 * which picks its behaviour from the path and notes what it saw in the fixture's Probe. Tests then
 * compare the response, the probe and the log written since start(). A test calls start() before
 * it connects, with changed limits where one limit has to be seen apart from the others.
 */
#include "core/http/httpserver.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/identity/identity.h"
#include "core/jsonutil.h"
#include "core/log.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Http::HttpLimits;
using Core::Http::HttpRequest;
using Core::Http::HttpResponse;
using Core::Http::HttpServer;
using TestSupport::RawTlsClient;
using TestSupport::testIdentity;

namespace {

// What the test handler saw of the last request.
struct Probe {
    // Counts the requests that reach the handler; 0 shows that the server answered a bad head by
    // itself.
    int calls = 0;
    qint64 bytes = 0;
    int chunks = 0;
    QString error;
    // Set by the paths that read a body, after success and failure alike. Tests wait for it before
    // they look at the error.
    bool finished = false;
    QString filePath;
    QTimer* gate = nullptr; // "/stall" waits for its timeout after the first chunk
};

// Reads the body chunk by chunk and answers its length and SHA-256; "/file" streams a file.
QCoro::Task<> serve(Probe* probe, HttpRequest& request, HttpResponse& response)
{
    // Counted before the body is read, so a test can wait for the handler to start while its
    // client is still sending.
    ++probe->calls;
    probe->finished = false;
    if (request.path() == u"/file"_s) {
        // A missing offset reads as 0, which gives the whole file.
        co_await response.sendFile(probe->filePath, request.queryValue(u"offset"_s).toLongLong(),
                                   "application/octet-stream");
        co_return;
    }
    if (request.path() == u"/early"_s) {
        // Refuses at once, whatever the body (as a full disk or a bad token does).
        response.send(413, "text/plain", "early");
        // Returns with the body unread; the server has to take the rest off the connection before
        // the next request.
        co_return;
    }
    if (request.path().startsWith(u"/head"_s)) {
        // What the handler sees of the head: method, decoded path, fields by lower-case name.
        response.send(200, "text/plain",
                      request.method() + '|' + request.path().toUtf8() + '|' + request.header("x-a") + '|'
                          + (request.hasHeader("x-b") ? "b" : "-") + '|' + request.queryValue(u"q"_s).toUtf8());
        co_return;
    }
    if (request.path() == u"/query"_s) {
        response.send(200, "text/plain", request.queryValue(u"v"_s).toUtf8());
        co_return;
    }
    if (request.path() == u"/json"_s) {
        int status = 200;
        QByteArray answer;
        // A UserError brings its own status, such as the 400 for nesting that is too deep. Other
        // errors of the program become 500, as for text that is not JSON. The answer is sent after
        // the try block in each case.
        try {
            answer = Core::dumpJson(co_await request.readJson(4 * 1024 * 1024));
        } catch (const Core::UserError& e) {
            status = e.status();
        } catch (const Core::VellmoraError&) {
            status = 500;
        }
        probe->finished = true;
        response.send(status, "application/json", answer);
        co_return;
    }
    if (request.path() == u"/stall"_s) {
        // Takes one chunk and then reads nothing until the test's timer fires, so the test must
        // set probe->gate first. That chunk is counted but not hashed, which is why "/stall" is
        // compared by length.
        probe->bytes = (co_await request.readChunk()).size();
        co_await qCoro(probe->gate, &QTimer::timeout);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 bytes = request.path() == u"/stall"_s ? probe->bytes : 0;
    int chunks = 0;
    QString error;
    // "/keep" holds every piece until the body's end, as a reader that collects them does.
    const bool keep = request.path() == u"/keep"_s;
    // Hashing the pieces only at the end would expose a chunk whose bytes change once later ones
    // are read.
    QList<QByteArray> kept;
    try {
        while (true) {
            const QByteArray chunk = co_await request.readChunk();
            // An empty chunk is the end of the body, not a pause. A body that breaks off arrives
            // as HttpBodyError instead.
            if (chunk.isEmpty())
                break;
            bytes += chunk.size();
            ++chunks;
            if (keep)
                kept.append(chunk);
            else
                hash.addData(chunk);
        }
    } catch (const Core::Http::HttpBodyError& e) {
        error = e.message();
    }
    for (const QByteArray& chunk : std::as_const(kept))
        hash.addData(chunk);
    // The results reach the probe after the loop, so during an upload it still shows the values
    // from before.
    probe->bytes = bytes;
    probe->chunks = chunks;
    probe->error = error;
    probe->finished = true;
    // A broken body gets the error text as a 400, which a client that is still connected can read.
    if (!error.isEmpty()) {
        response.send(400, "text/plain", error.toUtf8());
        co_return;
    }
    response.send(200, "application/json",
                  Core::dumpJson(Core::Json{{"bytes", bytes}, {"sha256", hash.result().toHex().toStdString()}}));
}

// Short times keep the timeout tests quick. The log gives the 600 ms limits as "1 s", which is the
// text those tests look for.
HttpLimits testLimits()
{
    HttpLimits limits = HttpLimits::defaults();
    limits.headerTimeout = 600ms;
    limits.handshakeTimeout = 600ms;
    limits.idleTimeout = 2s;
    return limits;
}

class HttpServerTest : public ::testing::Test {
protected:
    // Can be called again within a test: the new server replaces the old one and the log mark
    // moves on. Port 0 lets the system choose a free port. A failed assertion here leaves start()
    // but not the test that called it.
    void start(HttpLimits limits = testLimits())
    {
        m_server = std::make_unique<HttpServer>(
            testIdentity().securityContext(), [this](HttpRequest& q, HttpResponse& r) { return serve(&m_probe, q, r); },
            limits);
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
        m_port = m_server->serverPort();
        // Lines written before this point, by earlier tests too, do not count for logged() and
        // logSinceStart().
        m_logStart = TestSupport::logLength();
    }
    bool logged(const QString& text) const
    {
        // A log line may come after the client has seen its answer, so this waits instead of
        // looking once.
        return TestSupport::waitUntil([&] { return TestSupport::logContains(text, m_logStart); }, 5s);
    }
    // curl from outside the project; returns its standard output.
    QByteArray curl(const QStringList& args)
    {
        QProcess p;
        p.start(u"curl"_s, QStringList{u"-sk"_s, u"--max-time"_s, u"30"_s} + args);
        // This wait keeps events running in the thread that created the server, which a blocking
        // waitForFinished() would not. Its 40 s exceed curl's own 30 s, so curl gives up first and
        // reports why.
        const bool done = TestSupport::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 40s);
        EXPECT_TRUE(done && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
    QByteArray url(const QString& target) const { return u"https://127.0.0.1:%1%2"_s.arg(m_port).arg(target).toUtf8(); }
    // The log written since start().
    QString logSinceStart() const
    {
        // Lines still held back would be missing without the flush. The mark is applied to the raw
        // bytes, before they are decoded.
        Core::Log::flush();
        return QString::fromUtf8(TestSupport::readFile(Core::Log::filePath()).mid(m_logStart));
    }
    // Sends `head`, then one more byte every tick when trickling (nothing when stalled: one
    // byte per tick keeps the idle time from ever passing); true once the server closes.
    bool closedWhileSlow(const QByteArray& head, bool trickle)
    {
        RawTlsClient slow;
        if (!slow.connectTo(m_port))
            return false;
        slow.send(head);
        QTimer ticks;
        // The timer is declared after the client and so destroyed before it, which keeps the
        // callback from using a client that is gone.
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
            if (trickle && slow.isConnected())
                slow.send("x");
        });
        // One byte every 50 ms makes 20 bytes per second, far below what the rate test demands.
        ticks.start(50);
        return slow.waitClosed(20s);
    }
    // Sends `body` in pieces without reading, as a client that reads the answer only once
    // its request is out; stops early when the server closes.
    static void sendWithoutReading(RawTlsClient& client, const QByteArray& body)
    {
        constexpr qsizetype PIECE = 256 * 1024;
        // Data waits in two places: as plain bytes not yet encrypted and as encrypted bytes not
        // yet handed to the system. Both count as unsent.
        auto pending = [&] { return client.socket().bytesToWrite() + client.socket().encryptedBytesToWrite(); };
        for (qsizetype at = 0; at < body.size() && client.isConnected(); at += PIECE) {
            client.send(body.mid(at, PIECE));
            // The next piece goes out once less than one piece is pending, so the body does not
            // pile up in the client. A closed connection ends the wait as well.
            TestSupport::waitUntil([&] { return !client.isConnected() || pending() < PIECE; }, 30s);
        }
    }

    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;
    Probe m_probe;
    qint64 m_logStart = 0;
};

TEST_F(HttpServerTest, BadRequestHeadsAreAnsweredAndClosed)
{
    start();
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
        QString logLine;
    };
    // Several Transfer-Encoding fields are treated as one list, hence "chunked, identity" in the
    // log for the last case. The end of the list decides the status: with chunked last and an
    // unknown coding before it the answer is 501, with identity last it is 400. The oversized head
    // passes the limit of 16384 with its 20000 filler bytes alone.
    const Case cases[] = {
        {"garbage request line", "HELLO THERE\r\n\r\n", 400, u"Richiesta non valida da 127.0.0.1"_s},
        {"unknown version", "GET / HTTP/9.9\r\n\r\n", 400, u"Richiesta non valida da 127.0.0.1"_s},
        {"header without colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400,
         u"Richiesta non valida da 127.0.0.1"_s},
        {"bad content length", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400,
         u"Richiesta non valida da 127.0.0.1"_s},
        {"oversized headers", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n", 431,
         u"intestazioni oltre 16384 byte"_s},
        // A coding the parser does not implement must not let Content-Length frame the body:
        // what follows would run as a request of its own.
        {"identity coding",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 32\r\n\r\n"
         "GET /smuggled HTTP/1.1\r\n\r\n",
         400, u"codifica del corpo non gestita (identity)"_s},
        {"chunked before identity",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\nContent-Length: 5\r\n\r\nhello", 400,
         u"codifica del corpo non gestita (chunked, identity)"_s},
        {"an unknown coding before chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         501, u"codifica del corpo non gestita (gzip, chunked)"_s},
        {"two fields",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n0\r\n\r\n", 400,
         u"codifica del corpo non gestita (chunked, identity)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTlsClient client;
        ASSERT_TRUE(client.connectTo(m_port));
        client.send(c.bytes);
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // After a bad head nobody can tell where the next request would start, so the connection
        // must end.
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(logged(c.logLine));
    }
    // This also proves that "/smuggled", hidden behind the first coding case, never ran as a
    // request.
    EXPECT_EQ(m_probe.calls, 0);
}

TEST_F(HttpServerTest, BrokenChunkedBodyReachesTheHandlerAsAnError)
{
    start();
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    // The first chunk is valid, and "ZZ" stands where a hexadecimal size is due. The error
    // therefore meets a handler that is already reading, and the 400 is the handler's own answer.
    client.send("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nZZ\r\n");
    const auto response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_TRUE(m_probe.error.contains(u"non valido"_s));
    // With the chunk sizes lost, the end of this body cannot be found, so the connection is not
    // reused.
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(logged(u"Corpo della richiesta non valido da 127.0.0.1"_s));
}

TEST_F(HttpServerTest, BodyLargerThanAnnouncedEndsAtTheAnnouncedLength)
{
    start();
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    // The extra bytes are not body: they are read as the next request, which is malformed.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloTHIS IS NOT HTTP\r\n\r\n");
    const auto first = client.readResponse();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(m_probe.bytes, 5);
    const auto second = client.readResponse();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 400);
    EXPECT_TRUE(client.waitClosed());
    // The malformed second request was answered without the handler.
    EXPECT_EQ(m_probe.calls, 1);
}

TEST_F(HttpServerTest, ConnectionDroppedMidBodyIsReportedToTheHandler)
{
    start();
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(1000, 'x'));
    // The handler must be running before the connection drops; otherwise there would be nobody to
    // tell. It has been promised 100000 bytes and is sent 1000.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_probe.calls == 1; }));
    client.socket().flush();
    client.abort();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_probe.finished; }));
    EXPECT_TRUE(m_probe.error.contains(u"connessione chiusa"_s)) << m_probe.error.toStdString();
    EXPECT_TRUE(logged(u"chiusa a metà del corpo della richiesta"_s));
    // The connection must also be let go after its handler was interrupted.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return m_server->connectionCount() == 0; }));
}

TEST_F(HttpServerTest, KeepAliveServesPipelinedRequestsInOrder)
{
    start();
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    // Both requests leave in one send, with no gap between the first body and the second request
    // line.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcPOST /echo HTTP/1.1\r\nContent-Length: 1\r\n\r\nz");
    const auto first = client.readResponse();
    const auto second = client.readResponse();
    ASSERT_TRUE(first && second);
    // Each body ends exactly where the next request starts, within one read.
    EXPECT_TRUE(first->body.contains("\"bytes\":3"));
    // The SHA-256 of "abc", and further down that of "z": a byte taken from the neighbouring
    // request would change them.
    EXPECT_TRUE(first->body.contains("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_TRUE(second->body.contains("\"bytes\":1"));
    EXPECT_TRUE(second->body.contains("594e519ae499312b29433b7dd8a97ff068defcba9755b6d5d00e84c524d67b06"));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(HttpServerTest, IdleConnectionsDoNotHoldUpAnotherClient)
{
    // The long times keep the idle clients connected while the rest are still being opened. They
    // come from one address, so its limit must lie above the 200 idle ones plus the one that is
    // served.
    HttpLimits limits = testLimits();
    limits.idleTimeout = 60s;
    limits.headerTimeout = 60s;
    limits.maxConnectionsPerAddress = 300;
    start(limits);
    std::vector<std::unique_ptr<RawTlsClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawTlsClient>());
        ASSERT_TRUE(idle.back()->connectTo(m_port)) << i;
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_server->connectionCount() == 200; }));
    const auto response = TestSupport::httpsRequest(m_port, "POST", "/echo", "ping");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    idle.clear();
    // Destroying the clients must bring the server's count back to zero.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return m_server->connectionCount() == 0; }));
}

TEST_F(HttpServerTest, TricklingHeadsAreCutOffAtTheHeaderTimeWhileOthersAreServed)
{
    start();
    RawTlsClient slow;
    ASSERT_TRUE(slow.connectTo(m_port));
    // The head is 252 bytes long, so at one byte every 50 ms it would need about 12.6 s against a
    // header time of 600 ms. Steady bytes keep the connection from being idle, so it is the header
    // time that has to end it.
    const QByteArray request = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(200, 'p')
                               + "\r\n\r\n";
    qsizetype sent = 0;
    QTimer trickle; // one byte per tick: the head would take far longer than the limit
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [&] {
        if (sent < request.size() && slow.isConnected())
            slow.send(request.mid(sent++, 1));
    });
    trickle.start(50);
    const auto other = TestSupport::httpsRequest(m_port, "POST", "/echo", "x");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    EXPECT_TRUE(slow.waitClosed(5s));
    // Some of the head was never sent, so the server closed before it was complete.
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(logged(u"intestazioni non complete entro 1 s"_s));
}

TEST_F(HttpServerTest, SilentTcpClientIsDroppedAfterTheHandshakeTime)
{
    start();
    // A plain socket that never begins TLS, so the handshake time applies and not the header time.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, m_port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5s));
    EXPECT_TRUE(logged(u"negoziazione non conclusa entro 1 s"_s));
}

TEST_F(HttpServerTest, ConnectionsBeyondThePerAddressLimitAreRefused)
{
    HttpLimits limits = testLimits();
    limits.maxConnectionsPerAddress = 2;
    // Keeps the first two connections open, without a request, while the third is tried.
    limits.headerTimeout = 60s;
    start(limits);
    RawTlsClient a, b, refused, otherAddress;
    ASSERT_TRUE(a.connectTo(m_port));
    ASSERT_TRUE(b.connectTo(m_port));
    EXPECT_FALSE(refused.connectTo(m_port, QHostAddress::LocalHost, {}, 5s));
    EXPECT_TRUE(logged(u"Connessione da 127.0.0.1 rifiutata: troppe connessioni aperte"_s));
    // Another client address still gets in.
    ASSERT_TRUE(otherAddress.connectTo(m_port, QHostAddress::LocalHost, QHostAddress(u"127.0.0.2"_s)));
    otherAddress.send("POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    const auto response = otherAddress.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(HttpServerTest, CurlStreamsLargeChunkedAndExpectContinueBodies)
{
    start();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"body.bin"_s);
    // The odd 123 bytes leave the last piece incomplete.
    QByteArray data(24 * 1024 * 1024 + 123, Qt::Uninitialized);
    // i * 131 alone repeats every 256 bytes; the shifted term changes the pattern every 512, so
    // neighbouring blocks in the wrong order give another hash.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    TestSupport::writeFile(path, data);
    const QByteArray sha = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    struct Case {
        const char* name;
        QStringList headers;
        QString target;
    };
    // curl can add an Expect header to large uploads by itself. "Expect:" without a value removes
    // it, so the last case sends its body without asking first.
    const Case cases[] = {
        {"chunked", {u"-H"_s, u"Transfer-Encoding: chunked"_s}, u"/echo"_s},
        {"content-length with 100-continue", {u"-H"_s, u"Expect: 100-continue"_s}, u"/echo"_s},
        {"every piece kept until the end", {u"-H"_s, u"Expect:"_s}, u"/keep"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = curl(c.headers
                                    + QStringList{u"--data-binary"_s, u"@"_s + path, QString::fromUtf8(url(c.target))});
        EXPECT_TRUE(out.contains("\"bytes\":" + QByteArray::number(data.size()))) << out.toStdString();
        EXPECT_TRUE(out.contains(sha)) << out.toStdString();
        // Many chunks show that the body was passed on as it came, not gathered and delivered in
        // one.
        EXPECT_GT(m_probe.chunks, 10);
    }
}

TEST_F(HttpServerTest, AHandlerThatDoesNotReadStopsTheSender)
{
    start();
    // Not started yet, so "/stall" stays suspended until the test starts the timer.
    QTimer gate;
    gate.setSingleShot(true);
    m_probe.gate = &gate;
    constexpr qint64 BODY = 64 * 1024 * 1024;
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    client.send("POST /stall HTTP/1.1\r\nContent-Length: " + QByteArray::number(BODY) + "\r\n\r\n");
    const QByteArray block(1024 * 1024, 'b');
    // The 64 MiB are queued in the client at once; what the server does not take remains visible
    // as pending bytes.
    for (qint64 i = 0; i < BODY / block.size(); ++i)
        client.send(block);
    auto pending = [&] { return client.socket().bytesToWrite() + client.socket().encryptedBytesToWrite(); };
    // Once a chunk is counted, the handler is waiting on the gate, and from then on the pending
    // bytes show whether the server goes on reading. The 1500 ms watched next stay below the 2 s
    // idle time of testLimits().
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_probe.calls == 1 && m_probe.bytes > 0; }));
    // Only socket buffers (kernel and a bounded read buffer) may take data meanwhile.
    EXPECT_FALSE(TestSupport::waitUntil([&] { return pending() < BODY / 2; }, 1500ms));
    // Resumes the handler, which must then receive every remaining byte: the pause may slow the
    // body down but not lose any of it.
    gate.start(0);
    const auto response = client.readResponse(30s);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body.contains("\"bytes\":" + QByteArray::number(BODY))) << response->body.toStdString();
}

TEST_F(HttpServerTest, FilesAreStreamedFromAnOffset)
{
    start();
    QTemporaryDir dir;
    m_probe.filePath = dir.filePath(u"served.bin"_s);
    QByteArray data(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    TestSupport::writeFile(m_probe.filePath, data);
    // The last offset is the end of the file and has to give an empty body.
    for (const qint64 offset : {qint64(0), qint64(1000), qint64(data.size())}) {
        SCOPED_TRACE(offset);
        const QString target = dir.filePath(u"got-%1"_s.arg(offset));
        curl({u"-o"_s, target, QString::fromUtf8(url(u"/file?offset=%1"_s.arg(offset)))});
        EXPECT_EQ(TestSupport::readFile(target), data.mid(offset));
    }
}

TEST_F(HttpServerTest, JsonBodiesNestedTooDeeplyAreRefusedWith400)
{
    start();
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    struct Case {
        const char* name;
        QByteArray body;
        int status;
    };
    // The object around the arrays is a level too, so MAX_JSON_DEPTH - 1 arrays inside it reach
    // exactly the limit and pass. The unclosed brackets must be refused for their depth with 400,
    // not as bad JSON, which this handler answers with 500.
    const Case cases[] = {
        {"70,000 levels inside a member", "{\"x\":" + nested(70'000) + "}", 400},
        {"70,000 unclosed levels", QByteArray(70'000, '['), 400},
        {"at the limit", "{\"x\":" + nested(Core::MAX_JSON_DEPTH - 1) + "}", 200},
        {"not JSON", "{\"x\":", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = TestSupport::httpsRequest(m_port, "POST", "/json", c.body);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
    }
}

TEST_F(HttpServerTest, WholeBodiesMustArriveWithinTheirTime)
{
    HttpLimits limits = testLimits();
    // A long idle time and no minimum rate leave the whole-body time as the limit under test.
    limits.idleTimeout = 60s;
    limits.wholeBodyTimeout = 500ms;
    limits.minBodyBytesPerSecond = 0;
    start(limits);
    // The trickling client is never idle for long, so its case shows that the time runs for the
    // body as a whole and is not renewed by each byte.
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "trickling" : "stalled");
        // Cleared so that `finished` from the first round does not count for the second.
        m_probe = Probe{};
        // Announces 1000 bytes and sends 6. At 20 bytes per second the rest would take about 50 s.
        EXPECT_TRUE(closedWhileSlow("POST /json HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{\"a\":\"", trickle));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_probe.finished; }));
        EXPECT_TRUE(logged(u"corpo della richiesta non completo entro 1 s"_s));
    }
}

TEST_F(HttpServerTest, StreamedBodiesBelowTheMinimumRateAreClosed)
{
    HttpLimits limits = testLimits();
    limits.idleTimeout = 60s;
    // 2000 bytes per second over a 300 ms window are 600 bytes; a trickling client sends about 6
    // in that time.
    limits.minBodyBytesPerSecond = 2000;
    limits.bodyRateWindow = 300ms;
    start(limits);
    // A client at normal speed must not be caught by the same limits.
    const auto quick = TestSupport::httpsRequest(m_port, "POST", "/echo", QByteArray(100'000, 'q'));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->status, 200);
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "trickling" : "stalled");
        m_probe = Probe{};
        EXPECT_TRUE(
            closedWhileSlow("POST /echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100, 'x'), trickle));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return m_probe.finished; }));
        // While streaming, the handler gets the reason as the text of an HttpBodyError.
        EXPECT_TRUE(m_probe.error.contains(u"troppo lento"_s)) << m_probe.error.toStdString();
        EXPECT_TRUE(logged(u"corpo della richiesta più lento di 2000 byte/s"_s));
    }
}

TEST_F(HttpServerTest, WholeBodiesShareOneServerBudget)
{
    HttpLimits limits = testLimits();
    limits.idleTimeout = 60s;
    limits.wholeBodyBudgetBytes = 1000;
    start(limits);
    // Makes valid JSON of exactly `bytes` bytes: two brackets with spaces between them. It needs
    // at least 2.
    const auto array = [](qsizetype bytes) { return '[' + QByteArray(bytes - 2, ' ') + ']'; };
    RawTlsClient holder; // holds 800 bytes of the budget while it sends slowly
    ASSERT_TRUE(holder.connectTo(m_port));
    holder.send("POST /json HTTP/1.1\r\nContent-Length: 800\r\n\r\n[");
    // From here the holder's announced 800 bytes count against the 1000, although a single byte of
    // them has been sent.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_probe.calls == 1; }));
    struct Case {
        const char* name;
        QByteArray extraHeaders;
        QByteArray body;
        int status;
    };
    // 800 + 300 is over the budget, 800 + 150 is not. The chunked case announces no length (12c is
    // 300 in hexadecimal), so it can be refused only once its data comes in.
    const Case cases[] = {
        {"announced beyond the rest", {}, array(300), 503},
        {"chunked beyond the rest", "transfer-encoding: chunked\r\n", "12c\r\n" + array(300) + "\r\n0\r\n\r\n", 503},
        {"within the rest", {}, array(150), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTlsClient client;
        ASSERT_TRUE(client.connectTo(m_port));
        QByteArray head = "POST /json HTTP/1.1\r\n" + c.extraHeaders;
        // A chunked request must not carry a length as well.
        if (c.extraHeaders.isEmpty())
            head += "content-length: " + QByteArray::number(c.body.size()) + "\r\n";
        client.send(head + "\r\n" + c.body);
        const auto response = client.readResponse(20s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
    }
    // With the bracket sent earlier this makes the announced 800 bytes: 1 + 798 + 1.
    holder.send(QByteArray(798, ' ') + ']');
    const auto held = holder.readResponse(20s);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
    // The 300 bytes refused before now fit, so the holder's share was given back.
    const auto after = TestSupport::httpsRequest(m_port, "POST", "/json", array(300));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(HttpServerTest, EarlyAnswersReachAClientThatIsStillSending)
{
    HttpLimits limits = testLimits();
    // Gives the server ample time to read and drop the large body after it has answered.
    limits.drainTimeout = 60s;
    start(limits);
    struct Case {
        const char* name;
        qsizetype bodyBytes;
    };
    const Case cases[] = {
        {"small body", 10},
        {"body far beyond the socket buffers", 8 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTlsClient client;
        ASSERT_TRUE(client.connectTo(m_port));
        client.send("POST /early HTTP/1.1\r\nContent-Length: " + QByteArray::number(c.bodyBytes) + "\r\n\r\n");
        // The answer is ready while the client still writes. A server that closed right away could
        // have its answer lost to a connection reset.
        sendWithoutReading(client, QByteArray(c.bodyBytes, 'b'));
        const auto response = client.readResponse(30s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
        EXPECT_EQ(response->body, "early");
        // The whole body was read and dropped, so the connection still serves.
        client.send("POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
        const auto next = client.readResponse(30s);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 200);
    }
}

TEST_F(HttpServerTest, QueryValuesReadFormEncoding)
{
    start();
    QUrlQuery phone; // as the phone builds its queries
    // The plus must travel as %2B, because the server reads a bare plus as a space. QUrlQuery
    // leaves a plus as it is, so the value is encoded before it is added.
    phone.addQueryItem(u"v"_s, QString::fromLatin1(QUrl::toPercentEncoding(u"A+B C"_s)));
    struct Case {
        const char* name;
        QByteArray target;
        QByteArray value;
    };
    const Case cases[] = {
        {"plus as a space", "/query?v=Backup+WhatsApp%2FWhatsApp", "Backup WhatsApp/WhatsApp"},
        {"percent-encoded space", "/query?v=Backup%20WhatsApp/WhatsApp", "Backup WhatsApp/WhatsApp"},
        {"encoded plus and plus", "/query?v=A%2BB+C", "A+B C"},
        {"lower-case encoded plus", "/query?v=1%2b1", "1+1"},
        {"built by the phone", "/query?" + phone.toString(QUrl::FullyEncoded).toUtf8(), "A+B C"},
        {"UTF-8", "/query?v=caff%C3%A8+latte", "caffè latte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = TestSupport::httpsRequest(m_port, "GET", c.target);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, c.value);
    }
}

TEST_F(HttpServerTest, EachKeepAliveRequestSeesOnlyItsOwnHead)
{
    start();
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray seen;
    };
    // The order matters, as the cases share one connection: each follows a request whose fields,
    // query or longer path would show up if they were kept. An X-B with an empty value still
    // counts as present and gives "b".
    const Case cases[] = {
        {"repeated field joined, any case", "GET /head HTTP/1.1\r\nX-A: one\r\nx-a: two\r\nX-B:\r\n\r\n",
         "GET|/head|one, two|b|"},
        {"no fields left from before", "POST /head HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST|/head||-|"},
        {"percent-decoded path", "GET /head%2Fcaff%C3%A8 HTTP/1.1\r\nX-a: Three\r\n\r\n",
         "GET|/head/caff\xC3\xA8|Three|-|"},
        {"UTF-8 path", "GET /head/caff\xC3\xA8 HTTP/1.1\r\n\r\n", "GET|/head/caff\xC3\xA8||-|"},
        {"query apart from the path", "GET /head/x?q=a+b HTTP/1.1\r\nX-B: 1\r\n\r\n", "GET|/head/x||b|a b"},
        {"shorter path after a longer one", "GET /head HTTP/1.1\r\n\r\n", "GET|/head||-|"},
    };
    RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.send(c.head);
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.seen);
    }
    EXPECT_TRUE(client.isConnected());
}

TEST_F(HttpServerTest, FailedHandshakesAreLoggedAtABoundedRatePerAddress)
{
    const QString failed = u"Connessione TLS da 127.0.0.1 "_s; // refused or timed out
    // Sends plain HTTP where the TLS handshake is due, so the handshake cannot succeed.
    const auto failHandshake = [this] {
        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, m_port);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return plain.state() == QAbstractSocket::ConnectedState; }));
        plain.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_server->connectionCount() == 0; }));
    };
    {
        HttpLimits limits = testLimits();
        // Two lines are allowed per hour, so four of the six failures must leave no line.
        limits.handshakeLogBurst = 2;
        limits.handshakeLogWindow = 1h;
        start(limits);
        for (int i = 0; i < 6; ++i)
            failHandshake();
        EXPECT_EQ(logSinceStart().count(failed), 2);
    }
    // Once a line is allowed again, a summary says how many were left out before it.
    HttpLimits limits = testLimits();
    // The second start() brings a new server and a new log mark, so the lines of the first part
    // are not counted below.
    limits.handshakeLogBurst = 1;
    limits.handshakeLogWindow = 1s;
    start(limits);
    static const QRegularExpression summary(u"non riuscite e non registrate: (\\d+)"_s);
    int attempts = 0;
    const auto summarised = [&] { return logSinceStart().contains(summary); };
    // Keeps failing until a summary appears, at most for 60 s, and counts each attempt for the sum
    // at the end.
    for (const auto deadline = QDeadlineTimer(60s); !summarised() && !deadline.hasExpired(); ++attempts)
        failHandshake();
    ASSERT_TRUE(summarised());
    const QString log = logSinceStart();
    // There may be several summaries, each with its own number, so they are added up.
    int leftOut = 0;
    for (auto it = summary.globalMatch(log); it.hasNext();)
        leftOut += it.next().captured(1).toInt();
    EXPECT_GT(leftOut, 0);
    // Each attempt is either logged or counted in a summary. For instance, two logged lines and a
    // summary of 3 must come from 5 attempts.
    EXPECT_EQ(log.count(failed) + leftOut, attempts);
}

} // namespace

// TLS 1.2 offers only suites with an ephemeral key exchange and an authenticated cipher:
// a client that knows only static RSA or CBC suites gets no connection.
TEST_F(HttpServerTest, Tls12ServesOnlyForwardSecretAeadSuites)
{
    start();
    // Each refused suite lacks one of the two properties or both: AES256-GCM-SHA384 has an
    // authenticated cipher but a static RSA key exchange, and ECDHE-RSA-AES128-SHA has an
    // ephemeral exchange but a CBC cipher.
    const struct {
        const char* suite;
        bool served;
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
        {"AES128-SHA", false},
        {"AES256-GCM-SHA384", false},
        {"ECDHE-RSA-AES128-SHA", false},
        {"ECDHE-RSA-AES256-SHA384", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suite);
        const QSslCipher cipher(QString::fromLatin1(c.suite));
        if (cipher.isNull())
            continue; // not in this TLS library at all
        RawTlsClient client;
        QSslConfiguration tls = client.socket().sslConfiguration();
        // Without this the two sides could agree on TLS 1.3, which has suites of its own, and the
        // connection would say nothing about the one tested.
        tls.setProtocol(QSsl::TlsV1_2);
        // With a single suite on offer, the result of the connection depends on that suite.
        tls.setCiphers({cipher});
        client.socket().setSslConfiguration(tls);
        EXPECT_EQ(client.connectTo(m_port), c.served);
    }
}
