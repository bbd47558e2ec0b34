// A pairing link is whatever text the phone's camera reads: any text must give a link or
// nothing, and a link read must survive being written and read again unchanged.
#include "core/transfer/pairlink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto link = Core::Transfer::PairLink::fromUri(text);
    if (link) {
        const auto again = Core::Transfer::PairLink::fromUri(link->toUri());
        if (!again || again->toUri() != link->toUri())
            std::abort();
    }
    return 0;
}
