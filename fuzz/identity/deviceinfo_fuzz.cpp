// Descriptors and certificates come from peers: any bytes must give a value or our own error.
#include "core/errors.h"
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto json = Core::parseJson(bytes)) {
        try {
            const auto info = Core::Identity::DeviceInfo::fromJson(*json, QStringLiteral("127.0.0.1"));
            (void)Core::dumpJson(info.toJson());
        } catch (const Core::VellmoraError&) {}
    }
    try {
        (void)Core::Identity::Identity::fingerprintOfPem(QString::fromUtf8(bytes));
    } catch (const Core::VellmoraError&) {}
    return 0;
}
