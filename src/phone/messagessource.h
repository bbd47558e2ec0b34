#pragma once
// The export of SMS, call log and address book: the host writes the files into
// "messaggi_export" of the support folder, and an unchanged export (same hash) keeps its
// earlier stamp and file times, so the PC finds the files it already has.
#include "phone/backupprogress.h"
#include "phone/host/hostcalls.h"

#include <QDateTime>
#include <QList>

namespace Phone {

class MessagesSource {
public:
    static constexpr const char* EXPORT_FOLDER = "messaggi_export";
    static constexpr const char* STATE_FILE = "messaggi_export.json";

    // Never fails: an export failure is logged and gives no items.
    static QCoro::Task<QList<ScanItem>> messagesItems(Host::HostCalls& host, QDateTime now);
};

} // namespace Phone
