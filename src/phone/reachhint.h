#pragma once
// What to check when a paired PC does not answer: on a home network the usual cause,
// once the PC is on, is its firewall closing the port the phone uses.
#include <QString>

namespace Phone {

// One translated sentence naming the PC's port (TCP for the requests, UDP for discovery).
QString firewallHint(int pcPort);

} // namespace Phone
