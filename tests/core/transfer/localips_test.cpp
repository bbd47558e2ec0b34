/*
 * Checks through a table of made-up network interfaces which addresses localIps() keeps and in
 * what order. Each row feeds interfaces built by iface() straight to the function, so the result
 * does not depend on the machine's own network.
 */
#include "core/transfer/localips.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Transfer;

namespace {

NetInterface iface(const QString& name, const QStringList& addresses)
{
    NetInterface result{name, {}};
    for (const QString& a : addresses)
        result.addresses.append(QHostAddress(a));
    return result;
}

} // namespace

TEST(LocalIps, HomeAddressesFirstWithoutVirtualLoopbackAndLinkLocal)
{
    const struct {
        const char* name;
        QList<NetInterface> interfaces;
        QStringList expected;
    } cases[] = {
        {"hyper-v adapter and wi-fi",
         {iface(u"vEthernet (Default Switch)"_s, {u"172.20.0.1"_s, u"192.168.137.1"_s}),
          iface(u"Wi-Fi"_s, {u"10.0.0.5"_s, u"192.168.1.20"_s})},
         {u"192.168.1.20"_s, u"10.0.0.5"_s}},
        {"other virtual adapters by any case",
         {iface(u"VirtualBox Host-Only Network"_s, {u"192.168.56.1"_s}),
          iface(u"VMware Network Adapter VMnet8"_s, {u"192.168.100.1"_s}), iface(u"eth0"_s, {u"10.1.2.3"_s})},
         {u"10.1.2.3"_s}},
        {"loopback and link-local left out, global IPv6 kept",
         {iface(u"lo"_s, {u"127.0.0.1"_s, u"::1"_s}),
          iface(u"wlan0"_s, {u"169.254.3.4"_s, u"fe80::1"_s, u"2001:db8::5"_s, u"192.168.0.7"_s})},
         {u"192.168.0.7"_s, u"2001:db8::5"_s}},
        {"order kept inside each group",
         {iface(u"eth0"_s, {u"10.0.0.2"_s, u"192.168.2.2"_s}), iface(u"eth1"_s, {u"172.16.0.9"_s, u"192.168.1.1"_s})},
         {u"192.168.2.2"_s, u"192.168.1.1"_s, u"10.0.0.2"_s, u"172.16.0.9"_s}},
        {"nothing usable", {iface(u"lo"_s, {u"127.0.0.1"_s})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localIps(c.interfaces), c.expected);
    }
}
