#pragma once
// Finds devices on the local network by multicast, in the manner of LocalSend: each device
// sends its descriptor to a fixed group, and a device that hears an announcement answers
// with its own. Answers are limited per source (a spoofed source must not make this device
// a reflector) and lines about invalid datagrams are limited overall. Lives on the
// interface thread; owned by the home controller (and by the phone's background search).
#include "core/identity/deviceinfo.h"
#include "core/ratelimiter.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <functional>
#include <optional>

namespace Core::Transfer {

using Identity::DeviceInfo;

// The UDP port of discovery: 53317, whatever port the HTTPS server uses; tests move it
// with VELLMORA_DISCOVERY_PORT.
quint16 discoveryPort();

class Discovery : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DEFAULT_PORT = 53317;
    static constexpr auto DEFAULT_GROUP = "224.0.0.167";

    struct Options {
        quint16 port = discoveryPort();
        QHostAddress group{QString::fromLatin1(DEFAULT_GROUP)};
        // Tests only: use the loopback interface for the group and hear own datagrams,
        // so that two instances on one host reach each other.
        bool loopbackForTests = false;
        // Tests only: the clock of the answer and log budgets.
        RateLimiter::Clock clockForTests;
    };
    using DeviceHandler = std::function<void(const DeviceInfo&)>;

    Discovery(DeviceInfo info, DeviceHandler onDevice, Options options, QObject* parent = nullptr);
    Discovery(DeviceInfo info, DeviceHandler onDevice, QObject* parent = nullptr)
        : Discovery(std::move(info), std::move(onDevice), Options{}, parent)
    {}

    // Binds the port and joins the group; a port that cannot be bound throws SocketError.
    void start();
    void announce() { send(true); }
    // Closes the socket; later sends do nothing.
    void stop();
    bool isListening() const { return m_socket != nullptr; }

private:
    void joinGroup();
    void send(bool announce, const std::optional<QHostAddress>& to = std::nullopt);
    void readPending();
    void handle(const QByteArray& data, const QHostAddress& from);
    void logInvalid(const QString& source, const std::exception& error);

    DeviceInfo m_info;
    DeviceHandler m_onDevice;
    Options m_options;
    QUdpSocket* m_socket = nullptr;
    RateLimiter m_answers;      // per source address
    RateLimiter m_allAnswers;   // over all sources: rotating source addresses gain nothing
    RateLimiter m_invalidLines; // over all sources
};

} // namespace Core::Transfer
