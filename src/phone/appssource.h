#pragma once
// Copies of the apps the user chose: their APKs, an "app.json" written once per version
// and the icon, stored by the PC below "App/<package>/<version code>", plus each app's
// media folder of shared storage.
#include "phone/backupprogress.h"
#include "phone/host/hostcalls.h"

#include <QList>
#include <set>

namespace Phone {

class AppsSource {
public:
    static constexpr const char* EXPORT_FOLDER = "apps_export";

    // A failure of the apps list or of writing app.json reaches the caller.
    static QCoro::Task<QList<ScanItem>> appBackupItems(Host::HostCalls& host, std::set<QString> enabledApps);
};

} // namespace Phone
