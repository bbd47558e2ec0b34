#pragma once
// Pairing with a PC from the text of its pairing link (the QR code's content): the
// request goes to the link's addresses through a client pinned to the link's fingerprint,
// and the PC comes back with the token the phone keeps.
#include "core/identity/deviceinfo.h"
#include "core/records/paireddevice.h"
#include "core/transfer/pairlink.h"

#include <qcoro/qcorotask.h>

namespace Phone {

class PcPairing {
public:
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{8000};

    // The paired PC, with the address that answered. Throws VellmoraError with a message
    // for the user (refused code, wrong certificate, no address answered).
    static QCoro::Task<Core::Records::PairedDevice> pair(Core::Transfer::PairLink link, Core::Identity::DeviceInfo me);
};

} // namespace Phone
