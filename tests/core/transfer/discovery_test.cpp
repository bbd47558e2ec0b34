#include "core/transfer/discovery.h"

#include "core/errors.h"
#include "core/log.h"
#include "tests/support/testsupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace Core;
using namespace Core::Transfer;
using TestSupport::freeUdpPort;

namespace {

DeviceInfo deviceInfo(const QString& alias, QChar fingerprintDigit)
{
    DeviceInfo info;
    info.alias = alias;
    info.fingerprint = QString(64, fingerprintDigit);
    info.deviceType = u"mobile"_s;
    return info;
}

// Discovery on the loopback interface, with its own datagrams audible; the clock of its
// budgets when a test moves time.
Discovery::Options onLoopback(quint16 port, RateLimiter::Clock clock = {})
{
    Discovery::Options options;
    options.port = port;
    options.loopbackForTests = true;
    options.clockForTests = std::move(clock);
    return options;
}

// Two devices on the loopback interface, with their own datagrams audible, so that the
// filter of one's own fingerprint is really exercised.
struct Fixture {
    Discovery::Options options = onLoopback(freeUdpPort());
    QList<DeviceInfo> seenByA;
    QList<DeviceInfo> seenByB;
    Discovery a{deviceInfo(u"PC"_s, u'A'), [this](const DeviceInfo& d) { seenByA.append(d); }, options};
    Discovery b{deviceInfo(u"Telefono"_s, u'B'), [this](const DeviceInfo& d) { seenByB.append(d); }, options};
};

// A plain socket on another loopback address, standing for a peer that announces.
struct Peer {
    QUdpSocket socket;
    QList<Json> received;

    explicit Peer(quint16 port, const QString& address = u"127.0.0.2"_s)
    {
        socket.bind(QHostAddress(address), port, QUdpSocket::ShareAddress);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                received.append(parseJson(socket.receiveDatagram().data()).value_or(Json()));
        });
    }
    void send(const QByteArray& data, quint16 port) { socket.writeDatagram(data, QHostAddress::LocalHost, port); }
};

// A started device whose budgets follow a clock that the test moves; it counts what it hears.
struct ClockedDiscovery {
    std::chrono::milliseconds now{0};
    quint16 port = freeUdpPort();
    int seen = 0;
    Discovery discovery{deviceInfo(u"PC"_s, u'A'), [this](const DeviceInfo&) { ++seen; },
                        onLoopback(port, [this] { return now; })};

    ClockedDiscovery() { discovery.start(); }
};

QByteArray message(const QString& alias, QChar fingerprintDigit, bool announce)
{
    Json m = deviceInfo(alias, fingerprintDigit).toJson();
    m["announce"] = announce;
    return dumpJson(m);
}

// The log written since `from`.
QString logSince(qint64 from)
{
    Log::flush();
    return QString::fromUtf8(TestSupport::readFile(Log::filePath()).mid(from));
}

} // namespace

TEST(Discovery, AnnouncementIsAnsweredAndOwnMessagesAreIgnored)
{
    Fixture f;
    f.a.start();
    f.b.start();
    f.a.announce();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.seenByA.isEmpty() && !f.seenByB.isEmpty(); }));
    EXPECT_EQ(f.seenByB.first().alias, u"PC"_s);
    EXPECT_EQ(f.seenByB.first().address, u"127.0.0.1"_s);
    EXPECT_EQ(f.seenByA.first().alias, u"Telefono"_s);
    // Let every datagram in flight arrive: a second announcement round trip marks the end.
    f.seenByA.clear();
    f.a.announce();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.seenByA.isEmpty(); }));
    for (const DeviceInfo& d : f.seenByA)
        EXPECT_EQ(d.fingerprint, QString(64, u'B'));
    for (const DeviceInfo& d : f.seenByB)
        EXPECT_EQ(d.fingerprint, QString(64, u'A'));
    f.a.stop();
    f.b.stop();
    EXPECT_FALSE(f.a.isListening());
    f.a.announce(); // closed: does nothing
}

TEST(Discovery, AnswersAnAnnouncementToTheGroupAndToTheAnnouncer)
{
    const quint16 port = freeUdpPort();
    QList<DeviceInfo> seen;
    Discovery discovery(
        deviceInfo(u"PC"_s, u'A'), [&](const DeviceInfo& d) { seen.append(d); }, onLoopback(port));
    discovery.start();
    Peer peer(port);

    // Only "announcement", as older LocalSend peers send it.
    Json message = deviceInfo(u"Telefono"_s, u'B').toJson();
    message["announcement"] = true;
    peer.send(dumpJson(message), port);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !peer.received.isEmpty(); }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().address, u"127.0.0.2"_s);
    const Json& answer = peer.received.first();
    EXPECT_EQ(answer["alias"], "PC");
    EXPECT_EQ(answer["fingerprint"], toStd(QString(64, u'A')));
    EXPECT_EQ(answer["announce"], false);
    EXPECT_EQ(answer["announcement"], false);
    // Key order: the descriptor's eight keys, then the two flags.
    std::vector<std::string> keys;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"alias", "version", "deviceModel", "deviceType", "fingerprint", "port",
                                              "protocol", "download", "announce", "announcement"}));
}

TEST(Discovery, MalformedDatagramsAreLoggedAndDropped)
{
    Log::init();
    const quint16 port = freeUdpPort();
    QList<DeviceInfo> seen;
    Discovery discovery(
        deviceInfo(u"PC"_s, u'A'), [&](const DeviceInfo& d) { seen.append(d); }, onLoopback(port));
    discovery.start();
    Peer peer(port);
    const qint64 from = TestSupport::logLength();

    peer.send("[1,2,3]", port);
    peer.send("{\"alias\": 5, \"announce\": true}", port);
    peer.send("not json", port);
    // A valid answer afterwards proves the socket still works and marks the end.
    Json answer = deviceInfo(u"Telefono"_s, u'B').toJson();
    answer["announce"] = false;
    peer.send(dumpJson(answer), port);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(logSince(from).count(u"Messaggio multicast non valido da 127.0.0.2: "_s), 3);
    // An answer is not answered: after an announcement the peer has heard exactly one reply.
    answer["announce"] = true;
    peer.send(dumpJson(answer), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !peer.received.isEmpty(); }));
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(peer.received.size(), 1);
}

TEST(Discovery, PortInUseWithoutSharingFailsToStart)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    Discovery discovery(deviceInfo(u"PC"_s, u'A'), {}, onLoopback(holder.localPort()));
    EXPECT_THROW(discovery.start(), SocketError);
    EXPECT_FALSE(discovery.isListening());
}

TEST(Discovery, ItsPortIsTheProtocolsUnlessATestMovesIt)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> environment;
        quint16 port;
    };
    const Case cases[] = {
        {"not set", std::nullopt, 53317},     {"a port", "40123", 40123},
        {"not a number", "abc", 53317},       {"zero", "0", 53317},
        {"beyond the ports", "70000", 53317},
    };
    const QByteArray before = qgetenv("VELLMORA_DISCOVERY_PORT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            qputenv("VELLMORA_DISCOVERY_PORT", *c.environment);
        else
            qunsetenv("VELLMORA_DISCOVERY_PORT");
        EXPECT_EQ(discoveryPort(), c.port);
        EXPECT_EQ(Discovery::Options{}.port, c.port);
    }
    if (before.isNull())
        qunsetenv("VELLMORA_DISCOVERY_PORT");
    else
        qputenv("VELLMORA_DISCOVERY_PORT", before);
}

TEST(Discovery, OneSourceIsAnsweredOnlyAFewTimesAWindow)
{
    ClockedDiscovery d;
    int& seen = d.seen;
    const quint16 port = d.port;
    Peer flooder(port);
    Peer other(port, u"127.0.0.3"_s);

    // A flood of announcements, as from a forged source: each is heard, few are answered.
    for (int i = 0; i < 40; ++i)
        flooder.send(message(u"Telefono"_s, u'B', true), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen == 40; }));
    // Another source still gets its answer.
    other.send(message(u"Tablet"_s, u'C', true), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other.received.size() == 1; }));
    // A new window answers the flooder once more.
    d.now += 1min;
    flooder.send(message(u"Telefono"_s, u'B', true), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen == 42 && flooder.received.size() >= 5; }));
    EXPECT_EQ(flooder.received.size(), 5);
}

TEST(Discovery, InvalidDatagramsAreLoggedAtABoundedRateThatSaysWhatItLeftOut)
{
    Log::init();
    ClockedDiscovery d;
    int& seen = d.seen;
    const quint16 port = d.port;
    Peer peer(port);
    const qint64 from = TestSupport::logLength();

    // Datagrams are handled in order: the valid answer at the end marks that all were read.
    for (int i = 0; i < 50; ++i)
        peer.send("{\"alias\": 5}", port);
    peer.send(message(u"Telefono"_s, u'B', false), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen == 1; }));
    EXPECT_EQ(logSince(from).count(u"Messaggio multicast non valido da 127.0.0.2"_s), 10);

    d.now += 2min;
    peer.send("[]", port);
    peer.send(message(u"Telefono"_s, u'B', false), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen == 2; }));
    const QString log = logSince(from);
    EXPECT_EQ(log.count(u"Messaggio multicast non valido da 127.0.0.2"_s), 11);
    EXPECT_TRUE(log.contains(u"[ERRORE] Messaggi multicast non validi non registrati: 40"_s)) << log.toStdString();
}

// Only a device's descriptor is answered: a short datagram must not make the PC send
// several times its size to a forged source.
TEST(Discovery, OnlyAnnouncementsThatCarryADescriptorAreAnswered)
{
    ClockedDiscovery d;
    const quint16 port = d.port;
    Peer peer(port);
    const struct {
        const char* name;
        Json message;
    } cases[] = {
        {"no fingerprint", Json{{"alias", "x"}, {"announce", true}}},
        {"empty fingerprint", Json{{"alias", "x"}, {"fingerprint", ""}, {"announce", true}}},
        {"short fingerprint", Json{{"alias", "x"}, {"fingerprint", "AB"}, {"announce", true}}},
        {"no alias", Json{{"fingerprint", toStd(QString(64, u'C'))}, {"announce", true}}},
        {"blank alias", Json{{"alias", " "}, {"fingerprint", toStd(QString(64, u'C'))}, {"announce", true}}},
        {"fingerprint beyond any", Json{{"alias", "x"}, {"fingerprint", std::string(500, 'C')}, {"announce", true}}},
    };
    for (const auto& c : cases)
        peer.send(dumpJson(c.message), port);
    // Datagrams are handled in order: the answer to the last one means all were read.
    peer.send(message(u"Telefono"_s, u'B', true), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !peer.received.isEmpty(); }));
    EXPECT_EQ(d.seen, 1);
    EXPECT_EQ(peer.received.size(), 1);
}

// Rotating source addresses gain nothing: answers are bounded per second in total.
TEST(Discovery, AnswersAreBoundedPerSecondOverAllSources)
{
    ClockedDiscovery d;
    const quint16 port = d.port;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 30; ++i) {
        peers.push_back(std::make_unique<Peer>(port, u"127.0.1.%1"_s.arg(i + 1)));
        peers.back()->send(message(u"Telefono"_s, QChar(u'B'), true), port);
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return d.seen == 30; }));
    const auto answered = [&] {
        qsizetype n = 0;
        for (const auto& p : peers)
            n += p->received.size();
        return n;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered() >= 20; }));
    // The last peer is answered once the second has passed.
    d.now += 1s;
    Peer late(port, u"127.0.2.1"_s);
    late.send(message(u"Tablet"_s, u'C', true), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return late.received.size() == 1; }));
    EXPECT_EQ(answered(), 20);
}
