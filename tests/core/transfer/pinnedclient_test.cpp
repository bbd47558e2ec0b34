/*
 * Exercises PinnedClient against local servers: one in clear text, one that goes silent after the
 * TLS handshake and one that answers. A table of request kinds runs the same checks over get, post
 * with bytes and post with a stream. Errors found before sending are thrown by the call itself,
 * while later ones are read from the finished reply through throwIfFailed(), which failureOf()
 * turns into an optional. The fixture lends the streamed requests their body.
 */
#include "core/transfer/pinnedclient.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/log.h"
#include "tests/support/plainlistener.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Transfer::ConnectionError;
using Core::Transfer::PinnedClient;

namespace {

using Send = std::function<QNetworkReply*(PinnedClient&, const QUrl&, QBuffer&)>;

// One way of sending; the signature always takes the buffer so that all kinds fit one table, even
// those that ignore it.
struct Request {
    const char* name;
    Send send;
};

// The two post rows differ in the overload they reach: a QByteArray held in memory, or a QIODevice
// read while sending.
const Request REQUESTS[] = {
    {"get", [](PinnedClient& c, const QUrl& url, QBuffer&) { return c.get(QNetworkRequest(url)); }},
    {"post", [](PinnedClient& c, const QUrl& url, QBuffer&) { return c.post(QNetworkRequest(url), QByteArray("{}")); }},
    {"streamed post",
     [](PinnedClient& c, const QUrl& url, QBuffer& body) { return c.post(QNetworkRequest(url), &body); }},
};

// Replies are released through the event loop, as Qt advises for QNetworkReply, so one is never
// deleted while its own signals are still being delivered.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// Call it on a finished reply. Only ConnectionError becomes a value; another exception type passes
// through and fails the test.
std::optional<ConnectionError> failureOf(const QNetworkReply& reply)
{
    try {
        PinnedClient::throwIfFailed(&reply);
    } catch (const ConnectionError& e) {
        return e;
    }
    return std::nullopt;
}

class PinnedClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_body.setData(QByteArray(100, 'b'));
        m_body.open(QIODevice::ReadOnly);
    }
    QBuffer m_body;
};

} // namespace

TEST_F(PinnedClientTest, RefusesAUrlThatIsNotHttpsBeforeSendingAnything)
{
    TestSupport::PlainListener listener;
    const qint64 logFrom = TestSupport::logLength();
    const QUrl url(u"http://127.0.0.1:%1/api/localsend/v2/upload?token=segreto"_s.arg(listener.port()));
    for (const Request& request : REQUESTS) {
        SCOPED_TRACE(request.name);
        PinnedClient client(TestSupport::testIdentity().fingerprint());
        try {
            // The refusal is thrown inside send(), before there is a reply to own, so the next
            // line is reached only if a request was started.
            ReplyPtr reply(request.send(client, url, m_body));
            ADD_FAILURE() << "a clear-text request was started";
        } catch (const ConnectionError& e) {
            EXPECT_EQ(e.kind(), PinnedClient::Failure::Secure);
        }
    }
    EXPECT_EQ(listener.connections(), 0);
    // The logged address stops before the query, which is where the token travels. logFrom limits
    // the search to what was written during this test.
    EXPECT_TRUE(
        TestSupport::logContains(u"Richiesta non cifrata rifiutata: http://127.0.0.1:%1/api/localsend/v2/upload"_s.arg(
                                     listener.port()),
                                 logFrom));
    EXPECT_FALSE(TestSupport::logContains(u"segreto"_s, logFrom));
}

TEST_F(PinnedClientTest, ASilentPeerEndsEachRequestAtTheInactivityLimitAndTheNextOneWorks)
{
    TestSupport::SilentTlsServer silent(TestSupport::testIdentity());
    Core::Http::HttpServer answering(TestSupport::testIdentity().securityContext(),
                                     [](Core::Http::HttpRequest&, Core::Http::HttpResponse& response) -> QCoro::Task<> {
                                         response.send(200, "text/plain", "ok");
                                         co_return;
                                     });
    ASSERT_TRUE(answering.listen(QHostAddress::LocalHost, 0));
    // A generous connect time-out: only the silence after the handshake may end the requests.
    PinnedClient client(TestSupport::testIdentity().fingerprint(), 20s, 300ms);
    const QUrl mute(u"https://127.0.0.1:%1/api/vellmora/v1/command"_s.arg(silent.port()));
    for (const Request& request : REQUESTS) {
        SCOPED_TRACE(request.name);
        // Rewinds the shared body, so that a streamed request starts at its first byte wherever it
        // stands in the table.
        m_body.reset();
        ReplyPtr reply(request.send(client, mute, m_body));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 30s));
        const auto failure = failureOf(*reply);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), PinnedClient::Failure::Network);
        // The 300 ms limit is reported in whole seconds, rounded up to 1, so the message never
        // says 0 s.
        EXPECT_EQ(failure->message(), u"nessun progresso con 127.0.0.1 da 1 s"_s);
    }
    // At least one completed handshake shows that the silence came after TLS, not from a failed
    // connect.
    EXPECT_GE(silent.handshakes(), 1);

    const QUrl ok(u"https://127.0.0.1:%1/"_s.arg(answering.serverPort()));
    // The same client is used again on purpose: three timed-out requests must not spoil the next
    // one.
    ReplyPtr reply(client.get(QNetworkRequest(ok)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 30s));
    EXPECT_FALSE(failureOf(*reply));
    EXPECT_EQ(reply->readAll(), "ok");
}

TEST_F(PinnedClientTest, AStreamedRequestMayWaitLongerThanTheClientsLimit)
{
    TestSupport::SilentTlsServer silent(TestSupport::testIdentity());
    PinnedClient client(TestSupport::testIdentity().fingerprint(), 20s, 300ms);
    const QUrl mute(u"https://127.0.0.1:%1/api/localsend/v2/upload"_s.arg(silent.port()));
    // The third argument replaces the client's 300 ms for this request alone. The message tells
    // which limit ended it: 2500 ms rounds up to 3 s, whereas 300 ms would read 1 s.
    ReplyPtr reply(client.post(QNetworkRequest(mute), &m_body, 2500ms));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 30s));
    const auto failure = failureOf(*reply);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), u"nessun progresso con 127.0.0.1 da 3 s"_s);
}
