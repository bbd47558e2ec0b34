// parseHeader over arbitrary bytes: a header or WaCryptException, nothing else.
#include "pc/whatsapp/crypt15.h"

#include <cstddef>
#include <cstdint>

// Feeds at most the first 512 bytes of an input to parseHeader and traps if the header it returns
// has an IV that is not 16 bytes long or a data offset past those bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data),
                               static_cast<qsizetype>(std::min<std::size_t>(size, 512)));
    try {
        const Pc::WhatsApp::Crypt15Header header = Pc::WhatsApp::parseHeader(bytes);
        if (header.iv.size() != 16 || header.dataOffset > bytes.size())
            __builtin_trap();
    } catch (const Pc::WhatsApp::WaCryptException&) {}
    return 0;
}
