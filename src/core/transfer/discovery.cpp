#include "core/transfer/discovery.h"

#include "core/errors.h"
#include "core/jsonutil.h"
#include "core/log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// Messages stay on the local network segment.
constexpr int MULTICAST_TTL = 1;
// A device announces a few times when it starts; more from one source is a flood, or a
// forged source address that would make this device reflect answers at a victim.
constexpr int ANSWERS_PER_SOURCE = 4;
constexpr std::chrono::seconds ANSWER_WINDOW{10};
constexpr int ANSWERS_PER_SECOND = 20;
// A device's fingerprint: a certificate's SHA-256 (64 digits) or a peer's random text.
constexpr qsizetype MIN_FINGERPRINT_CHARS = 16;
constexpr qsizetype MAX_FINGERPRINT_CHARS = 128;
// Lines about invalid datagrams, over all sources: a flood must not rotate the log's
// history away.
constexpr int INVALID_LINES = 10;
constexpr std::chrono::seconds INVALID_LINES_WINDOW{60};
const QString ALL_SOURCES = QStringLiteral("*");

RateLimiter budget(int burst, std::chrono::milliseconds window, const RateLimiter::Clock& clock)
{
    return clock ? RateLimiter(burst, window, clock) : RateLimiter(burst, window);
}

// The interfaces on which phones can be: up, multicast-capable, with an address that is
// neither loopback nor link-local.
QList<QNetworkInterface> usableInterfaces(bool loopbackForTests)
{
    QList<QNetworkInterface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp))
            continue;
        if (loopbackForTests) {
            if (flags.testFlag(QNetworkInterface::IsLoopBack))
                result.append(iface);
            continue;
        }
        if (flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (!entry.ip().isLoopback() && !entry.ip().isLinkLocal()) {
                result.append(iface);
                break;
            }
        }
    }
    return result;
}

} // namespace

quint16 discoveryPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELLMORA_DISCOVERY_PORT", &ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : Discovery::DEFAULT_PORT;
}

Discovery::Discovery(DeviceInfo info, DeviceHandler onDevice, Options options, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_onDevice(std::move(onDevice)), m_options(std::move(options)),
      m_answers(budget(ANSWERS_PER_SOURCE, ANSWER_WINDOW, m_options.clockForTests)),
      m_allAnswers(budget(ANSWERS_PER_SECOND, std::chrono::seconds(1), m_options.clockForTests)),
      m_invalidLines(budget(INVALID_LINES, INVALID_LINES_WINDOW, m_options.clockForTests))
{}

void Discovery::start()
{
    if (m_socket)
        return;
    auto* socket = new QUdpSocket(this);
    // Address reuse lets other discovery programs share the port; port reuse is not asked
    // for. Unix shares with ShareAddress; Windows needs ReuseAddressHint (SO_REUSEADDR).
    if (!socket->bind(QHostAddress::AnyIPv4, m_options.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        const QString error = socket->errorString();
        delete socket;
        throw SocketError(u"Porta "_s + QString::number(m_options.port) + u": "_s + error);
    }
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(MULTICAST_TTL));
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(m_options.loopbackForTests ? 1 : 0));
    m_socket = socket;
    joinGroup();
    connect(m_socket, &QUdpSocket::readyRead, this, &Discovery::readPending);
    Log::i(u"Ricerca dispositivi avviata (porta "_s + QString::number(m_options.port) + u")"_s);
}

void Discovery::joinGroup()
{
    int joined = 0;
    for (const QNetworkInterface& iface : usableInterfaces(m_options.loopbackForTests)) {
        if (m_socket->joinMulticastGroup(m_options.group, iface)) {
            ++joined;
            if (m_options.loopbackForTests)
                m_socket->setMulticastInterface(iface);
        } else {
            Log::i(u"Multicast non disponibile su "_s + iface.humanReadableName() + u": "_s + m_socket->errorString());
        }
    }
    if (joined == 0 && !m_socket->joinMulticastGroup(m_options.group)) {
        // Without any group membership the device still answers what reaches it directly.
        Log::i(u"Multicast non disponibile sull'interfaccia predefinita: "_s + m_socket->errorString());
    }
}

void Discovery::stop()
{
    if (!m_socket)
        return;
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void Discovery::send(bool announce, const std::optional<QHostAddress>& to)
{
    if (!m_socket)
        return;
    Json message = m_info.toJson();
    message["announce"] = announce;
    message["announcement"] = announce;
    const QByteArray data = dumpJson(message);
    if (m_socket->writeDatagram(data, m_options.group, m_options.port) < 0) {
        Log::e(u"Invio annuncio non riuscito"_s, m_socket->errorString());
        return;
    }
    if (to && m_socket->writeDatagram(data, *to, m_options.port) < 0)
        Log::e(u"Invio annuncio non riuscito"_s, m_socket->errorString());
}

void Discovery::readPending()
{
    // The socket may be closed by a handler (stop() from onDevice).
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (datagram.isValid())
            handle(datagram.data(), datagram.senderAddress());
    }
}

void Discovery::handle(const QByteArray& data, const QHostAddress& from)
{
    const QString source = from.toString();
    try {
        const std::optional<Json> message = parseJson(data);
        if (!message)
            throw VellmoraError(u"JSON non valido"_s);
        if (!message->is_object())
            throw VellmoraError(u"non è un oggetto JSON"_s);
        const DeviceInfo device = DeviceInfo::fromJson(*message, source);
        if (device.fingerprint == m_info.fingerprint)
            return;
        // Only a device's descriptor is worth a look or an answer: a short datagram without
        // one would make this device a reflector that sends several times what it got.
        if (device.fingerprint.size() < MIN_FINGERPRINT_CHARS || device.fingerprint.size() > MAX_FINGERPRINT_CHARS
            || device.alias.trimmed().isEmpty() || !message->contains("fingerprint") || !message->contains("alias"))
            throw VellmoraError(u"descrittore senza impronta o senza nome"_s);
        const bool isAnnouncement = jsonBool(*message, "announce") || jsonBool(*message, "announcement");
        if (m_onDevice)
            m_onDevice(device);
        if (isAnnouncement && m_answers.allow(source) && m_allAnswers.allow(ALL_SOURCES))
            send(false, from);
    } catch (const std::exception& error) {
        logInvalid(source, error);
    }
}

void Discovery::logInvalid(const QString& source, const std::exception& error)
{
    if (!m_invalidLines.allow(ALL_SOURCES))
        return;
    if (const qint64 left = m_invalidLines.takeSuppressed(ALL_SOURCES); left > 0)
        Log::e(u"Messaggi multicast non validi non registrati: %1"_s.arg(left));
    Log::e(u"Messaggio multicast non valido da "_s + source, error);
}

} // namespace Core::Transfer
