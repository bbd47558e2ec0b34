// Every JSON body and JSON file from outside goes through parseJson: any bytes must give a
// value or nothing, never a crash, and a value must survive the recursive operations that
// handlers apply to it (copy, compare, write) whatever its nesting.
#include "core/jsonutil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto json = Core::parseJson(bytes);
    if (!json)
        return 0;
    if (Core::jsonNestsDeeperThan(bytes))
        std::abort();
    const Core::Json copy = *json;
    const QByteArray written = Core::dumpJson(copy);
    // What was written reads back (numbers out of range are written as null, so the two
    // may differ; comparing them still walks every level).
    const auto again = Core::parseJson(written);
    if (!again)
        std::abort();
    (void)(*again == copy);
    return 0;
}
