/*
 * Sends real HTTPS requests to a Receiver on a free local port and checks status, JSON body, log
 * lines and what reached the application side. That side is played by TestPorts, which stands in
 * for several ports at once and writes into variables of the fixture. Each test gets a started
 * receiver, and log searches begin where the log ended after the start. Handlers can be replaced
 * by route, which the stop test uses to hold one open while the receiver shuts down.
 */
#include "core/transfer/receiver.h"

#include "core/errors.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/pairingroutes.h"
#include "core/transfer/peerroutes.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/transfer/prepareuploadbody.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Identity::DeviceInfo;
using Core::Transfer::Receiver;
using TestSupport::httpsRequest;
using TestSupport::testIdentity;

namespace {

const QString GOOD_TOKEN = u"good-token"_s;
// Has the length of a real fingerprint; pairedAlias() knows this one and no other.
const QString PAIRED_FP = QString(64, u'A');

// A handler that waits, as one waiting on a worker's result, until the gate fires, then
// reads the receiver's state and answers.
struct Gate {
    QTimer timer;
    // Set just before the handler suspends; a test waits for it to be sure that a request is
    // inside the handler.
    bool entered = false;
    bool resumed = false;
};

// The parameters are kept in the coroutine's frame, but what they point to is not: gate, receiver
// and response must all outlive the wait.
QCoro::Task<> waitAtGate(Gate* gate, Receiver* receiver, Core::Http::HttpResponse& response)
{
    gate->entered = true;
    co_await qCoro(&gate->timer, &QTimer::timeout);
    gate->resumed = true;
    // Reads the receiver after the wait, so destroying it while a handler is suspended would be a
    // use after free. This is the reason for stopAndWait().
    Receiver::json(response, 200, receiver->info().toJson());
}

// A paired device is one that shows GOOD_TOKEN; the ports record the notes and shows.
struct TestPorts final : Core::Transfer::PeerPort,
                         Core::Transfer::QuickSendPort,
                         Core::Transfer::PairingPort,
                         Core::Transfer::ShowPort {
    using Token = Core::Transfer::PairedPeers::Token;
    // Notes the alias before judging the token, so refused devices are recorded too. The method
    // can be const because it writes through a reference, not to a member of its own.
    bool isPaired(const DeviceInfo& peer, const Token& token) const override
    {
        authorizedAlias = peer.alias;
        return token == GOOD_TOKEN;
    }
    std::optional<QString> pairedAlias(const QString& fingerprint) const override
    {
        if (fingerprint == PAIRED_FP)
            return u"Telefono di Anna"_s;
        return std::nullopt;
    }
    void noteReceived(const QString& alias, const QString& text) override { notes.append(alias + u": "_s + text); }
    // The co_return after the throw is never reached, but it makes this a coroutine: the error is
    // stored in the task and comes out where the task is awaited, not at the call.
    QCoro::Task<QString> receiveFolder() override
    {
        throw Core::FileSystemError(u"nessuna cartella"_s, {});
        co_return QString();
    }
    void receiving(const QString&, const QString&) override {}
    void received(const Core::Transfer::ReceivedFile&) override {}
    void receiveFailed(const QString&) override {}
    QCoro::Task<std::optional<Json>> pair(Json, QString, QString) override { co_return std::nullopt; }
    std::optional<Json> configFor(const QString&, const Token&, const QUrlQuery&) override { return std::nullopt; }
    void showWindow() override { ++shows; }

    // References to the fixture's variables, so a test reads the results without asking the ports.
    QStringList& notes;
    QString& authorizedAlias;
    int& shows;
    TestPorts(QStringList& notes, QString& authorizedAlias, int& shows)
        : notes(notes), authorizedAlias(authorizedAlias), shows(shows)
    {}
};

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_info.alias = u"pc"_s;
        m_info.fingerprint = testIdentity().fingerprint();
        // The same object fills four of the places, once for each interface it implements; the
        // other two are left null.
        m_receiver = std::make_unique<Receiver>(m_info, testIdentity(),
                                                Core::Transfer::ReceiverPorts{m_ports, m_ports, nullptr, &m_ports,
                                                                              nullptr, &m_ports});
        // Port 0 lets the system choose, so test runs do not collide; the number is known only
        // after start().
        m_receiver->start(0);
        m_port = quint16(m_receiver->port());
        ASSERT_NE(m_port, 0);
        m_logStart = TestSupport::logLength();
    }
    std::optional<TestSupport::RawResponse> post(const QByteArray& target, const QByteArray& body,
                                                 const QByteArray& headers = {})
    {
        return httpsRequest(m_port, "POST", target, body, headers);
    }
    // Parses without exceptions: text that is not JSON gives a discarded value and a missing
    // response gives null. Neither equals an expected object, so the comparison fails instead of
    // the test aborting.
    static Json bodyOf(const std::optional<TestSupport::RawResponse>& r)
    {
        return r ? Json::parse(r->body.toStdString(), nullptr, false) : Json();
    }
    // Sends no fingerprint, so no paired name is found and the note appears under the alias
    // "Pixel".
    QByteArray note(const QString& text, const QString& token)
    {
        return Core::dumpJson(
            Json{{"info", {{"alias", "Pixel"}}}, {"text", text.toStdString()}, {"token", token.toStdString()}});
    }

    // Declared ahead of m_ports, which keeps references to these three, so they are also destroyed
    // after it.
    QStringList m_notes;
    QString m_authorizedAlias;
    int m_shows = 0;
    TestPorts m_ports{m_notes, m_authorizedAlias, m_shows};
    DeviceInfo m_info;
    std::unique_ptr<Receiver> m_receiver;
    quint16 m_port = 0;
    qint64 m_logStart = 0;
};

TEST_F(ReceiverTest, InfoAndRegisterAnswerTheDescriptor)
{
    const auto info = httpsRequest(m_port, "GET", "/api/localsend/v2/info");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    EXPECT_TRUE(info->head.toLower().contains("content-type: application/json; charset=utf-8"));
    EXPECT_EQ(bodyOf(info), m_info.toJson());
    const auto reg = post("/api/localsend/v2/register", R"({"alias":"Pixel 8"})");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->status, 200);
    EXPECT_EQ(bodyOf(reg), m_info.toJson());
    EXPECT_TRUE(TestSupport::logContains(u"Si è presentato Pixel 8 (127.0.0.1)"_s, m_logStart));
}

TEST_F(ReceiverTest, UnmatchedRequestsAnswerNotFound)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"GET", "/api/localsend/v2/register"}, // wrong method
        {"POST", "/api/localsend/v2/info"},
        {"GET", "/api/vellmora/v1/command"}, // served by the phone, not here
        {"GET", "/api/localsend/v2/prepare-upload"},
        {"GET", "/api/localsend/v2/upload"},
        {"POST", "/api/vellmora/v1/download"},
        {"GET", "/api/vellmora/v1/pair"},
        {"POST", "/api/vellmora/v1/config"},
    };
    for (const auto& [method, target] : cases) {
        SCOPED_TRACE(target.toStdString() + " " + method.toStdString());
        // POST carries a valid empty object, so that the 404 can come only from method and path
        // and not from a bad body.
        const auto r = httpsRequest(m_port, method, target, method == "POST" ? "{}" : "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        EXPECT_EQ(bodyOf(r), (Json{{"message", "Non trovato"}}));
    }
}

TEST_F(ReceiverTest, AHandlerSetLaterServesItsRow)
{
    // Set while the server is already running. The answer is written before the lambda returns, so
    // the task it hands back has nothing left to do.
    m_receiver->setRouteHandler(Receiver::Route::Cancel, [](Core::Http::HttpRequest& q, Core::Http::HttpResponse& r) {
        Receiver::json(r, 200, Json{{"session", q.queryValue(u"sessionId"_s).toStdString()}});
        return []() -> QCoro::Task<> { co_return; }();
    });
    const auto r = post("/api/localsend/v2/cancel?sessionId=abc", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(bodyOf(r), (Json{{"session", "abc"}}));
}

TEST_F(ReceiverTest, StopWaitsForTheRunningHandlersBeforeItMayBeDestroyed)
{
    Gate gate;
    gate.timer.setSingleShot(true);
    Receiver* receiver = m_receiver.get();
    // The lambda is not a coroutine itself: it passes its captures on as arguments, so nothing
    // reads them from the lambda after the wait begins.
    m_receiver->setRouteHandler(Receiver::Route::Info,
                                [&gate, receiver](Core::Http::HttpRequest&, Core::Http::HttpResponse& r) {
                                    return waitAtGate(&gate, receiver, r);
                                });
    // Generous limits: the test also runs under memory checkers, many times slower.
    constexpr std::chrono::seconds PATIENCE{120};
    TestSupport::RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port, QHostAddress::LocalHost, {}, PATIENCE));
    client.send("GET /api/localsend/v2/info HTTP/1.1\r\nHost: pc\r\n\r\n");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.entered; }, PATIENCE));
    EXPECT_EQ(m_receiver->handlersRunning(), 1);

    // The handler still waits at the limit: the receiver is not yet free to go.
    EXPECT_FALSE(QCoro::waitFor(m_receiver->stopAndWait(std::chrono::milliseconds(10))));
    EXPECT_EQ(m_receiver->handlersRunning(), 1);
    // Stopped: the open connection is dropped and no new one is taken.
    EXPECT_TRUE(client.waitClosed(PATIENCE));
    TestSupport::RawTlsClient late;
    EXPECT_FALSE(late.connectTo(m_port, QHostAddress::LocalHost, {}, std::chrono::seconds(5)));

    gate.timer.start(0);
    // Stopping may be asked for again: the first call gave up after 10 ms with false, and this one
    // answers true once the released handler has ended.
    EXPECT_TRUE(QCoro::waitFor(m_receiver->stopAndWait(std::chrono::seconds(60))));
    EXPECT_TRUE(gate.resumed);
    EXPECT_EQ(m_receiver->handlersRunning(), 0);
    // Destroyed here and not with the fixture, so the receiver goes while the gate its handler
    // used still exists.
    m_receiver.reset();
}

TEST_F(ReceiverTest, BodiesThatAreNotObjectsAnswerInternalErrorAndAreLogged)
{
    // An array, broken text, and an object whose alias has the wrong type: the last one parses and
    // fails only when the field is read.
    for (const QByteArray& body : {QByteArray("[1,2]"), QByteArray("not json"), QByteArray(R"({"alias":5})")}) {
        SCOPED_TRACE(body.toStdString());
        const auto r = post("/api/localsend/v2/register", body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        EXPECT_EQ(bodyOf(r), (Json{{"message", "Errore interno"}}));
    }
    EXPECT_TRUE(TestSupport::logContains(u"[ERRORE] Richiesta /api/localsend/v2/register da 127.0.0.1 non riuscita: "_s,
                                         m_logStart));
}

TEST_F(ReceiverTest, DeeplyNestedBodiesAreRefusedWith400WithoutPairingOrToken)
{
    // The arrays sit inside one object, so the body is levels + 1 deep; with levels equal to
    // MAX_DEPTH it is one past the limit.
    const auto nested = [](int levels) { return "{\"x\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}"; };
    const QByteArray message = "Richiesta non valida.";
    // Far deeper than any parser takes, and (for the file lists' own reader) just past its
    // limit in a body that parses.
    const std::pair<QByteArray, int> cases[] = {
        {"/api/localsend/v2/register", 70'000},
        {"/api/vellmora/v1/pair", 70'000},
        {"/api/localsend/v2/prepare-upload", 70'000},
        {"/api/vellmora/v1/note", 70'000},
        {"/api/localsend/v2/prepare-upload", int(Core::Transfer::PrepareUploadBody::MAX_DEPTH)},
    };
    for (const auto& [target, levels] : cases) {
        SCOPED_TRACE(target.toStdString() + " " + std::to_string(levels));
        const auto r = post(target, nested(levels));
        ASSERT_TRUE(r);
        // No body carries a token, and the note route would otherwise answer 403: the depth is
        // checked before the sender is.
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(bodyOf(r), (Json{{"message", message}, {"vellmoraMessage", message}}));
    }
}

TEST_F(ReceiverTest, JsonBodiesOverTheLimitAreRefusedWith413)
{
    // 4 MiB of text plus 12 bytes of JSON around it, 4194316 bytes in all.
    const QByteArray big = "{\"alias\":\"" + QByteArray(4 * 1024 * 1024, 'a') + "\"}";
    const QByteArray message = "Richiesta troppo grande.";
    const auto announced = post("/api/localsend/v2/register", big);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->status, 413);
    EXPECT_EQ(bodyOf(announced), (Json{{"message", message}, {"vellmoraMessage", message}}));

    // Chunked: no length announced, refused once the limit is passed.
    TestSupport::RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port));
    client.send("POST /api/localsend/v2/register HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (qsizetype at = 0; at < big.size(); at += 65536) {
        const QByteArray piece = big.mid(at, 65536);
        // Each chunk starts with its size in hex: 64 pieces of 65536 bytes are announced as 10000
        // and the remaining 12 bytes as c.
        client.send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    }
    // The chunk of size zero ends the body.
    client.send("0\r\n\r\n");
    const auto chunked = client.readResponse();
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);
}

TEST_F(ReceiverTest, NotesCheckTheTokenFirstThenTheLength)
{
    struct Case {
        const char* name;
        QString text;
        QString token;
        int status;
        const char* message;
    };
    // The limit of 100,000 characters is inclusive. In the last two rows both text and token are
    // bad, and 403 wins, so an unpaired sender learns nothing about the length rule.
    const Case cases[] = {
        {"100,000 characters", QString(100'000, u'n'), GOOD_TOKEN, 200, nullptr},
        {"100,001 characters", QString(100'001, u'n'), GOOD_TOKEN, 400, "Nota vuota o troppo lunga."},
        {"blanks only", u"  \n\t "_s, GOOD_TOKEN, 400, "Nota vuota o troppo lunga."},
        {"wrong token, empty text", QString(), u"bad"_s, 403, "Questo dispositivo non è abbinato."},
        {"wrong token, too long", QString(100'001, u'n'), u"bad"_s, 403, "Questo dispositivo non è abbinato."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_notes.clear();
        const auto r = post("/api/vellmora/v1/note", note(c.text, c.token));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        // A null message marks success, which is answered with an empty object.
        if (c.message)
            EXPECT_EQ(bodyOf(r), (Json{{"message", c.message}, {"vellmoraMessage", c.message}}));
        else
            EXPECT_EQ(bodyOf(r), Json::object());
        EXPECT_EQ(m_notes.size(), c.status == 200 ? 1 : 0);
    }
    EXPECT_EQ(m_authorizedAlias, u"Pixel"_s);
    // The blanks are removed before the note is counted and passed on, hence 4 characters for
    // "ciao". The last row above cleared m_notes and added nothing, so the list holds this note
    // alone.
    const auto trimmed = post("/api/vellmora/v1/note", note(u"  ciao \n"_s, GOOD_TOKEN));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(m_notes, QStringList{u"Pixel: ciao"_s});
    EXPECT_TRUE(TestSupport::logContains(u"Nota ricevuta da Pixel (4 caratteri)"_s, m_logStart));
}

TEST_F(ReceiverTest, ANoteIsShownUnderThePairedNameNotTheAliasSent)
{
    // The fingerprint is one that pairedAlias() knows, so the name stored at pairing replaces
    // "Phone B" both in the note and in the log.
    const Json body = {{"info", {{"alias", "Phone B"}, {"fingerprint", Core::toStd(PAIRED_FP)}}},
                       {"text", "ciao"},
                       {"token", Core::toStd(GOOD_TOKEN)}};
    const auto r = post("/api/vellmora/v1/note", Core::dumpJson(body));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(m_notes, QStringList{u"Telefono di Anna: ciao"_s});
    EXPECT_TRUE(TestSupport::logContains(u"Nota ricevuta da Telefono di Anna (4 caratteri)"_s, m_logStart));
}

TEST_F(ReceiverTest, ShowAnswersOnlyTheLoopbackAddress)
{
    // The method does not matter on this route; each of the three requests must open the window
    // once.
    for (const QByteArray method : {"POST", "GET", "PUT"}) {
        const auto r = httpsRequest(m_port, method, "/api/vellmora/v1/show");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_EQ(m_shows, 3);
    QHostAddress outside;
    // Keeps the last IPv4 address that is not loopback. A connection to the machine's own outside
    // address also comes from that address, so the receiver sees a peer that is not loopback.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            outside = a;
    if (outside.isNull())
        GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
    TestSupport::RawTlsClient client;
    ASSERT_TRUE(client.connectTo(m_port, outside));
    client.send("POST /api/vellmora/v1/show HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
    const auto r = client.readResponse();
    ASSERT_TRUE(r);
    // Same status as for an unknown path, and the count below shows that the window was not
    // opened.
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(m_shows, 3);
}

TEST_F(ReceiverTest, StartFailsWhenThePortIsTaken)
{
    QTcpServer other;
    // Holds the port on all IPv4 addresses, so the receiver's own bind to it has to fail.
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    Receiver second(m_info, testIdentity(), {m_ports, m_ports});
    EXPECT_THROW(second.start(other.serverPort()), Core::SocketError);
    // After a failed start the receiver reports port 0, not the one it was asked for.
    EXPECT_EQ(second.port(), 0);
}

} // namespace
