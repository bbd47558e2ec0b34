#pragma once
// The phone host on a computer: shared storage is a folder, the support folder holds the
// phone's files, the prepared messages export and the apps manifest are files, and
// notifications, the foreground service and progress go to the log and the terminal.
// Lives on the event loop of vellmora-phone.
#include "phone/host/desktophostconfig.h"
#include "phone/host/hostcalls.h"
#include "phone/host/phonehost.h"

#include <functional>

namespace Phone::Host {

class DesktopHost : public PhoneHost {
public:
    using Writer = std::function<void(const QString& line)>;

    DesktopHost(DesktopHostConfig config, QString supportDir, Writer terminal = {});

    QCoro::Task<Core::Json> invoke(QString channel, QString method, Core::Json arguments) override;
    void post(QString channel, QString method, Core::Json arguments) override;
    QString sharedStorage() const override { return m_config.storage; }
    QString supportDir() const override { return m_supportDir; }
    // The phone's folders, then the user's folders of the desktop (XDG: Pictures, Documents,
    // … in the user's language), then the folders added with --folder; those inside shared
    // storage that exist, each once.
    QList<BackupFolder> standardFolders() const override;

    const DesktopHostConfig& config() const { return m_config; }

private:
    Core::Json answer(const QString& method, const Core::Json& arguments);
    Core::Json installedApps() const;
    Core::Json exportMessages(const QString& dir) const;
    void say(const QString& line) const;

    DesktopHostConfig m_config;
    QString m_supportDir;
    Writer m_terminal;
};

} // namespace Phone::Host
