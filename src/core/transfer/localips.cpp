/*
 * Turns the operating system's interface list into the address strings for the pairing link.
 * systemInterfaces() copies the live adapters into plain NetInterface values; localIps(interfaces)
 * filters and orders whatever list it is given without asking the system, and the overload without
 * arguments joins the two.
 */
#include "core/transfer/localips.h"

#include <QNetworkInterface>

#include <algorithm>

namespace Core::Transfer {
namespace {

// Adapters of hypervisors and containers: phones cannot reach them.
const char* const VIRTUAL_ADAPTER_MARKS[] = {"vethernet", "virtual", "vmware"};

bool isVirtualAdapter(const QString& name)
{
    // Marks match anywhere in the lower-cased name, so "vEthernet (Default Switch)" is caught by
    // "vethernet"; a new mark must itself be lower case.
    const QString lower = name.toLower();
    return std::any_of(std::begin(VIRTUAL_ADAPTER_MARKS), std::end(VIRTUAL_ADAPTER_MARKS),
                       [&](const char* mark) { return lower.contains(QLatin1StringView(mark)); });
}

} // namespace

QList<NetInterface> systemInterfaces()
{
    QList<NetInterface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        NetInterface item;
        // The human-readable name is the adapter's name as Windows shows it; name() is an
        // internal identifier there.
        item.name = iface.humanReadableName();
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            item.addresses.append(entry.ip());
        result.append(item);
    }
    return result;
}

QStringList localIps(const QList<NetInterface>& interfaces)
{
    QStringList home;
    QStringList others;
    for (const NetInterface& iface : interfaces) {
        if (isVirtualAdapter(iface.name))
            continue;
        for (const QHostAddress& address : iface.addresses) {
            if (address.isNull() || address.isLoopback() || address.isLinkLocal())
                continue;
            const QString text = address.toString();
            (text.startsWith(u"192.168.") ? home : others).append(text);
        }
    }
    return home + others;
}

QStringList localIps()
{
    return localIps(systemInterfaces());
}

} // namespace Core::Transfer
