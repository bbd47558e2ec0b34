// A hostile client on loopback against the real `vellmora --headless` with a phone paired
// by the real `vellmora-phone`: a pairing that claims the paired phone's (public)
// fingerprint without its key, bodies held open to starve the paired phone, a flood of
// wrong pairing codes, and the link printed after a re-pairing.
#include "core/jsonutil.h"
#include "core/transfer/pairlink.h"
#include "tests/app/phonebackupfixture.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Json;
using PhoneBackupFixture::PhoneRun;
using PhoneBackupFixture::runPhone;
using PhoneBackupFixture::startHeadlessPc;
using PhoneBackupFixture::writePcData;
using TestSupport::RawTlsClient;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

// Compared with the whole message of the answer, so the tests that use it need the PC to answer in
// Italian.
const QString PROOF_REFUSED = u"Il telefono non ha dimostrato la sua identità: abbinamento rifiutato."_s;

// Builds a raw HTTP/1.1 request. Each extra header must bring its own "\r\n", because
// content-length follows directly. Nothing asks to close the connection, so several requests can
// be sent on one client.
QByteArray post(const QByteArray& target, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "POST " + target + " HTTP/1.1\r\nhost: pc\r\ncontent-type: application/json\r\n" + extraHeaders
           + "content-length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The fingerprint here is only what the sender claims; nothing in the body proves that it holds
// the matching key.
QByteArray pairBody(const QString& code, const QString& fingerprint)
{
    return Core::dumpJson(
        Json{{"code", Core::toStd(code)},
             {"info", {{"alias", "Telefono"}, {"fingerprint", Core::toStd(fingerprint)}, {"deviceType", "mobile"}}}});
}

// Starts a real headless PC with a fresh folder and port for each test. m_link holds the last
// pairing link that the PC printed, and pairPhone uses it, so a test calls nextLink between two
// pairings.
class HostilePairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = TestSupport::freePort();
        writePcData(pcData(), m_dir.path() + u"/backup"_s);
        // A failed assertion here skips the test's body, while TearDown still runs and ends the
        // process if it had started.
        ASSERT_TRUE(startHeadlessPc(m_pc, m_output, pcData(), m_port)) << m_output.toStdString();
        ASSERT_TRUE(nextLink()) << m_output.toStdString();
    }
    void TearDown() override
    {
        if (m_pc.state() != QProcess::NotRunning) {
            m_pc.kill();
            m_pc.waitForFinished(5000);
        }
    }

    QString pcData() const { return m_dir.path() + u"/pc"_s; }
    QString pcLog() const { return QString::fromUtf8(readFile(pcData() + u"/logs/vellmora.log"_s)); }

    // Waits for a pairing link the PC has not printed before; it becomes m_link.
    bool nextLink()
    {
        // A link runs up to the next white space in the printed text.
        static const QRegularExpression linkText(u"vellmoraplus://\\S+"_s);
        std::optional<Core::Transfer::PairLink> found;
        waitUntil(
            [&] {
                m_output += QString::fromUtf8(m_pc.readAll());
                // The search resumes where the last match ended, so a link already returned is not
                // found again. When several new ones have arrived, the last one wins.
                for (auto it = linkText.globalMatch(m_output, m_outputRead); it.hasNext();) {
                    const auto match = it.next();
                    m_outputRead = match.capturedEnd();
                    // Text that does not parse as a link leaves the result empty, and the wait
                    // goes on until 30 seconds are over.
                    found = Core::Transfer::PairLink::fromUri(match.captured(0));
                }
                return found.has_value();
            },
            30s);
        if (!found)
            return false;
        found->ips = {u"127.0.0.1"_s}; // loopback only
        m_link = *found;
        return true;
    }

    // Pairs the real phone program from `support`; its exit status and output.
    std::pair<int, QString> pairPhone(const QString& support, const QString& name)
    {
        // Written before the program runs, so that the phone finds its language already chosen.
        writeFile(support + u"/language.txt"_s, "it");
        // The support folder makes the phone: the same folder again is the same phone with the
        // same certificate, a new folder is a different phone. The storage folder is common to all
        // of them.
        const PhoneRun run = runPhone(support,
                                      {u"--storage"_s, m_dir.path() + u"/storage"_s, u"--name"_s, name, u"pair"_s,
                                       m_link.toUri()},
                                      60s);
        return {run.code, run.out};
    }

    // The phone's fingerprint and token as the phone keeps them.
    struct Paired {
        QString fingerprint;
        QString token;
    };
    // Reads the PC's side of the pairing from its settings file. The result is empty unless
    // exactly one phone is paired, so an entry added by a stranger would also show up as a changed
    // fingerprint and token.
    Paired pairedFromPcSettings() const
    {
        const auto settings = Core::parseJson(readFile(pcData() + u"/settings.json"_s)).value_or(Json());
        const Json phones = settings.value("pairedPhones", Json::array());
        if (phones.size() != 1)
            return {};
        return {Core::jsonString(phones[0], "fingerprint"), Core::jsonString(phones[0], "token")};
    }

    // Connects only when needed, so a client that was already connected with a certificate keeps
    // that connection. The result is empty when the connection fails or no answer comes within 20
    // seconds.
    std::optional<TestSupport::RawResponse> exchange(const QByteArray& request, RawTlsClient& client)
    {
        if (!client.isConnected() && !client.connectTo(m_port))
            return std::nullopt;
        client.send(request);
        return client.readResponse(20s);
    }
    // Uses a new connection, without a client certificate, for this one request.
    std::optional<TestSupport::RawResponse> exchange(const QByteArray& request)
    {
        RawTlsClient client;
        return exchange(request, client);
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_pc;
    QString m_output;
    // Position in m_output just after the last link found; nextLink searches from here.
    qsizetype m_outputRead = 0;
    Core::Transfer::PairLink m_link;
};

// The claims come with a valid code and the paired phone's real fingerprint, so only the missing
// key can be the reason to refuse them. Afterwards the phone's entry must be unchanged and its
// token must still fetch a file.
TEST_F(HostilePairing, AClaimedFingerprintWithoutItsKeyDoesNotTakeOverThePairedPhone)
{
    const auto [code, out] = pairPhone(m_dir.path() + u"/phone"_s, u"Telefono"_s);
    ASSERT_EQ(code, 0) << out.toStdString();
    const Paired phone = pairedFromPcSettings();
    // Also stops the test when no phone, or more than one, is in the settings, since the
    // fingerprint is then empty.
    ASSERT_EQ(phone.fingerprint.size(), 64);
    // The PC paired the fingerprint of the certificate the phone showed.
    const auto phoneSettings = Core::parseJson(readFile(m_dir.path() + u"/phone/settings.json"_s));
    ASSERT_TRUE(phoneSettings);
    // The first pairing has used its code. Without a fresh one the claims below would be refused
    // for the code and would not test the proof.
    ASSERT_TRUE(nextLink()) << "the next phone needs the next code";
    // Placed in the PC's backup folder under the phone's name. The download below asks for it as
    // Documenti/nota.txt, relative to that phone's folder.
    writeFile(m_dir.path() + u"/backup/Telefono/Documenti/nota.txt"_s, "del telefono");

    RawTlsClient withOwnKey;
    // The certificate and key must be set before connecting, because the TLS handshake presents
    // them.
    withOwnKey.socket().setLocalCertificate(QSslCertificate(TestSupport::testIdentity().certPem().toUtf8(), QSsl::Pem));
    withOwnKey.socket().setPrivateKey(QSslKey(TestSupport::testIdentity().keyPem().toUtf8(), QSsl::Rsa, QSsl::Pem));
    ASSERT_TRUE(withOwnKey.connectTo(m_port));
    const struct {
        const char* name;
        RawTlsClient* client;
    } attempts[] = {{"no certificate", nullptr}, {"a certificate of its own", &withOwnKey}};
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        // Both attempts send the same code. The second must get the same refusal, so a claim
        // without proof must not use the code up.
        const QByteArray request = post("/api/vellmora/v1/pair", pairBody(m_link.code, phone.fingerprint));
        const auto answer = a.client ? exchange(request, *a.client) : exchange(request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
        EXPECT_EQ(Core::jsonString(Core::parseJson(answer->body).value_or(Json()), "vellmoraMessage"), PROOF_REFUSED);
        // The refusal must not carry a token value, whatever its status says.
        EXPECT_FALSE(answer->body.contains("token\":\""));
    }
    // The log must name the phone that was claimed, so that its owner can notice the attempt.
    EXPECT_TRUE(pcLog().contains(u"si presenta come il telefono abbinato Telefono senza il suo certificato"_s));

    // The phone keeps its place, its token and its backup.
    const Paired after = pairedFromPcSettings();
    EXPECT_EQ(after.fingerprint, phone.fingerprint);
    EXPECT_EQ(after.token, phone.token);
    const QByteArray download = "GET /api/vellmora/v1/download?fingerprint=" + phone.fingerprint.toLatin1()
                                + "&path=Documenti%2Fnota.txt HTTP/1.1\r\nhost: pc\r\nx-vellmora-token: "
                                + phone.token.toLatin1() + "\r\n\r\n";
    const auto file = exchange(download);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "del telefono");
}

// Follows the printed links through three pairings: a phone, the same phone again, then another
// one. Each pairing has to be followed by a new link that works.
TEST_F(HostilePairing, APairingAfterARePairingPrintsAWorkingLink)
{
    const QString support = m_dir.path() + u"/phone"_s;
    ASSERT_EQ(pairPhone(support, u"Telefono"_s).first, 0);
    ASSERT_TRUE(nextLink());
    // Kept for comparison, since pairing again must issue a different token.
    const QString token = pairedFromPcSettings().token;
    // The same phone pairs again, by proof of its certificate: it replaces its own entry.
    const auto [again, againOut] = pairPhone(support, u"Telefono"_s);
    ASSERT_EQ(again, 0) << againOut.toStdString();
    EXPECT_NE(pairedFromPcSettings().token, token);
    // nextLink also appends the PC's new output to m_output, so it has to run before the message
    // is searched for.
    ASSERT_TRUE(nextLink()) << m_output.toStdString();
    // The first "Telefono" is the Italian word for a phone, the second is the name this phone was
    // given.
    EXPECT_TRUE(m_output.contains(u"Telefono Telefono abbinato di nuovo"_s)) << m_output.toStdString();
    // The link printed after the re-pairing pairs another phone.
    const auto [other, otherOut] = pairPhone(m_dir.path() + u"/altro"_s, u"Altro"_s);
    EXPECT_EQ(other, 0) << otherOut.toStdString();
    EXPECT_TRUE(nextLink());
}

// One address occupies the PC with unfinished request bodies. The test shows that the limit
// applies to that address, while the paired phone and a stranger from another address still get
// answers.
TEST_F(HostilePairing, BodiesHeldOpenByOneAddressLeaveThePairedPhoneServed)
{
    ASSERT_EQ(pairPhone(m_dir.path() + u"/phone"_s, u"Telefono"_s).first, 0);
    const Paired phone = pairedFromPcSettings();
    ASSERT_FALSE(phone.token.isEmpty());

    // Eight connections from another address announce the largest JSON body and keep its
    // last byte back.
    constexpr qint64 BODY = 4 * 1024 * 1024;
    std::vector<std::unique_ptr<RawTlsClient>> holders;
    for (int i = 0; i < 8; ++i) {
        auto holder = std::make_unique<RawTlsClient>();
        ASSERT_TRUE(holder->connectTo(m_port, QHostAddress::LocalHost, QHostAddress(u"127.0.0.2"_s)));
        // Announces 4,194,304 bytes and sends 4,194,303, so the PC keeps waiting for the end of
        // the body.
        holder->send("POST /api/vellmora/v1/pair HTTP/1.1\r\nhost: pc\r\ncontent-length: " + QByteArray::number(BODY)
                     + "\r\n\r\n" + QByteArray(BODY - 1, ' '));
        // The vector keeps the clients alive; destroying one would close its connection and
        // release its share.
        holders.push_back(std::move(holder));
    }
    // The address gets its share (two bodies); the others are refused at once.
    std::vector<std::optional<TestSupport::RawResponse>> answers(holders.size());
    // Counts the 503 answers so far. An answer once read is kept, because it cannot be read a
    // second time, and the wait of 1 ms lets the two silent connections be polled without delay.
    const auto refused = [&] {
        int n = 0;
        for (std::size_t i = 0; i < holders.size(); ++i) {
            if (!answers[i])
                answers[i] = holders[i]->readResponse(1ms);
            n += answers[i] && answers[i]->status == 503;
        }
        return n;
    };
    // Eight connections less the two that are allowed leaves six refusals.
    ASSERT_TRUE(waitUntil([&] { return refused() == 6; }, 20s)) << refused();

    // While they hold it, the paired phone's prepare-upload (token in its head) is served,
    // and so is a pairing attempt from another address.
    const Json prepare{{"info", {{"alias", "Telefono"}, {"fingerprint", Core::toStd(phone.fingerprint)}}},
                       {"files", Json::object()},
                       {"vellmora", {{"token", Core::toStd(phone.token)}}}};
    const auto served = exchange(post("/api/localsend/v2/prepare-upload?fingerprint=" + phone.fingerprint.toLatin1(),
                                      Core::dumpJson(prepare), "x-vellmora-token: " + phone.token.toLatin1() + "\r\n"));
    ASSERT_TRUE(served);
    // A 503 here would mean that the unfinished bodies had used up the phone's share as well.
    EXPECT_EQ(served->status, 200) << served->body.toStdString();
    const auto pairing = exchange(post("/api/vellmora/v1/pair", pairBody(u"0000000000000000"_s, QString(64, u'D'))));
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->status, 403) << "refused for its code, not for a full budget";
    // Checked after the two exchanges: a holder without an answer must still be connected,
    // otherwise its body would not have been occupying the PC while the others were served.
    for (std::size_t i = 0; i < holders.size(); ++i)
        EXPECT_TRUE(answers[i] || holders[i]->isConnected()) << "a holder is still holding";
}

// Sends 70,000 wrong codes, which must all be answered while the log hardly grows. The link from
// SetUp is used only at the end, so the flood must not have made its code unusable.
TEST_F(HostilePairing, SeventyThousandWrongCodesLeaveTheLogBounded)
{
    // Measured after the start, so the lines that the PC wrote while starting do not count as
    // growth.
    const qint64 before = QFileInfo(pcData() + u"/logs/vellmora.log"_s).size();
    constexpr int CONNECTIONS = 4;
    constexpr int PER_CONNECTION = 17'500;
    constexpr int BATCH = 250;
    const QByteArray wrong = post("/api/vellmora/v1/pair", pairBody(u"0123456789abcdef"_s, QString(64, u'E')));
    std::vector<std::unique_ptr<RawTlsClient>> clients;
    for (int c = 0; c < CONNECTIONS; ++c) {
        clients.push_back(std::make_unique<RawTlsClient>());
        ASSERT_TRUE(clients.back()->connectTo(m_port));
    }
    int answered = 0;
    // 17,500 in batches of 250 makes 70 rounds, each with 1,000 requests over the four
    // connections.
    for (int sent = 0; sent < PER_CONNECTION; sent += BATCH) {
        // All clients send before any answer is read, so the PC has the four connections to serve
        // at once.
        for (auto& client : clients)
            client->send(wrong.repeated(BATCH));
        for (auto& client : clients) {
            // Every answer of a batch is read before the next batch goes out, so unread answers
            // cannot pile up and stall a connection.
            for (int i = 0; i < BATCH; ++i) {
                const auto answer = client->readResponse(30s);
                ASSERT_TRUE(answer) << "answered " << answered;
                // Each attempt must still be refused properly; only the logging may be cut short.
                ASSERT_EQ(answer->status, 403);
                ++answered;
            }
        }
    }
    EXPECT_EQ(answered, CONNECTIONS * PER_CONNECTION);
    const QString log = pcLog();
    // The searched words mean "code not valid". The limit of 20 applies to the whole log, not only
    // to the lines added by the flood.
    EXPECT_LE(log.count(u"codice non valido"_s), 20);
    // The limit is 16,384 bytes, less than a single byte for each of the 70,000 attempts. It is
    // checked before the genuine pairing adds lines of its own.
    EXPECT_LT(QFileInfo(pcData() + u"/logs/vellmora.log"_s).size() - before, 16 * 1024);
    // A genuine pairing still works afterwards.
    ASSERT_EQ(pairPhone(m_dir.path() + u"/phone"_s, u"Telefono"_s).first, 0);
    EXPECT_TRUE(pcLog().contains(u"Abbinato il telefono Telefono"_s));
}

} // namespace
