#pragma once
// The PC's addresses that a phone on the home network can reach, for the pairing link.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace Core::Transfer {

// One network interface as the platform reports it: the name people see
// ("Wi-Fi", "vEthernet (Default Switch)", "wlan0") and its addresses.
struct NetInterface {
    QString name;
    QList<QHostAddress> addresses;
};

// The interfaces that are up, from the operating system.
QList<NetInterface> systemInterfaces();

// Addresses of `interfaces` without loopback, link-local and hypervisor adapters,
// with the 192.168.x.x addresses first (home routers hand those out).
QStringList localIps(const QList<NetInterface>& interfaces);
QStringList localIps();

} // namespace Core::Transfer
