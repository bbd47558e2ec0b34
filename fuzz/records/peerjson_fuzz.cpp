// Records that arrive from a phone (schedule and folder choice in the configuration
// exchange, paired devices and index lines from files): any bytes must give a record
// or a VellmoraError, never a crash or another exception.
#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "core/records/folderchoice.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "core/transfer/backupindex.h"
#include "core/transfer/backupstore.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

namespace {
template <typename Record>
void readRecord(const Core::Json& json)
{
    try {
        const Record r = Record::fromJson(json);
        (void)Core::dumpJson(r.toJson());
    } catch (const Core::VellmoraError&) {}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    (void)Core::IsoDateTime::parse(text);
    (void)Core::Transfer::parseStamp(text);
    (void)Core::Transfer::safeFolderName(text);
    (void)Core::Transfer::BackupIndex::parse(bytes);

    const auto json = Core::parseJson(bytes);
    if (!json)
        return 0;
    readRecord<Core::Records::FolderChoice>(*json);
    readRecord<Core::Records::PairedDevice>(*json);
    try {
        const auto s = Core::Schedule::ScheduleConfig::fromJson(*json);
        const QDateTime t(QDate(2025, 3, 5), QTime(12, 0));
        (void)s.nextSlot(t);
        (void)s.lastSlot(t);
        // What was read must read back the same.
        if (Core::Schedule::ScheduleConfig::fromJson(s.toJson()).toJson() != s.toJson())
            std::abort();
    } catch (const Core::VellmoraError&) {}
    return 0;
}
