#include "core/transfer/discovery.h"

#include "core/errors.h"
#include "core/log.h"
#include "tests/support/testsupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core;
using namespace Core::Transfer;

namespace {

DeviceInfo deviceInfo(const QString& alias, QChar fingerprintDigit)
{
    DeviceInfo info;
    info.alias = alias;
    info.fingerprint = QString(64, fingerprintDigit);
    info.deviceType = u"mobile"_s;
    return info;
}

// A free UDP port for this test run (several test processes may run at once).
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// Two devices on the loopback interface, with their own datagrams audible, so that the
// filter of one's own fingerprint is really exercised.
struct Fixture {
    Discovery::Options options{freeUdpPort(), QHostAddress(u"224.0.0.167"_s), true};
    QList<DeviceInfo> seenByA;
    QList<DeviceInfo> seenByB;
    Discovery a{deviceInfo(u"PC"_s, u'A'), [this](const DeviceInfo& d) { seenByA.append(d); }, options};
    Discovery b{deviceInfo(u"Telefono"_s, u'B'), [this](const DeviceInfo& d) { seenByB.append(d); }, options};
};

// A plain socket on another loopback address, standing for a peer that announces.
struct Peer {
    QUdpSocket socket;
    QList<Json> received;

    explicit Peer(quint16 port)
    {
        socket.bind(QHostAddress(u"127.0.0.2"_s), port, QUdpSocket::ShareAddress);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                received.append(parseJson(socket.receiveDatagram().data()).value_or(Json()));
        });
    }
    void send(const QByteArray& data, quint16 port) { socket.writeDatagram(data, QHostAddress::LocalHost, port); }
};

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
    f.a.announce();  // closed: does nothing
}

TEST(Discovery, AnswersAnAnnouncementToTheGroupAndToTheAnnouncer)
{
    const quint16 port = freeUdpPort();
    QList<DeviceInfo> seen;
    Discovery discovery(deviceInfo(u"PC"_s, u'A'), [&](const DeviceInfo& d) { seen.append(d); },
                        Discovery::Options{port, QHostAddress(u"224.0.0.167"_s), true});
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
    Discovery discovery(deviceInfo(u"PC"_s, u'A'), [&](const DeviceInfo& d) { seen.append(d); },
                        Discovery::Options{port, QHostAddress(u"224.0.0.167"_s), true});
    discovery.start();
    Peer peer(port);

    peer.send("[1,2,3]", port);
    peer.send("{\"alias\": 5, \"announce\": true}", port);
    peer.send("not json", port);
    // A valid answer afterwards proves the socket still works and marks the end.
    Json answer = deviceInfo(u"Telefono"_s, u'B').toJson();
    answer["announce"] = false;
    peer.send(dumpJson(answer), port);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.size(), 1);
    Log::flush();
    const QString log = QString::fromUtf8(TestSupport::readFile(Log::filePath()));
    EXPECT_EQ(log.count(u"Messaggio multicast non valido da 127.0.0.2: "_s), 3);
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
    Discovery discovery(deviceInfo(u"PC"_s, u'A'), {}, Discovery::Options{holder.localPort(), QHostAddress(u"224.0.0.167"_s), true});
    EXPECT_THROW(discovery.start(), SocketError);
    EXPECT_FALSE(discovery.isListening());
}
