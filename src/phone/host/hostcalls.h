#pragma once
// The host's methods as the backup code relies on them, with the rules for missing
// answers (null counts as false, empty or the default) applied in one place.
#include "phone/host/phonehost.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Phone::Host {

// One installed app as the host reports it.
struct AppInfo {
    QString package;
    QString label;
    QString versionName; // empty when missing
    qint64 versionCode = 0;
    QStringList apks;               // absolute APK paths
    std::optional<QByteArray> icon; // PNG bytes
};

struct MessagesPermissions {
    bool sms = false;
    bool calls = false;
    bool contacts = false;
    bool any() const { return sms || calls || contacts; }
};

// The name of the method that lists the installed apps.
inline constexpr auto INSTALLED_APPS_METHOD = "installedApps";

class HostCalls {
public:
    explicit HostCalls(PhoneHost& host) : m_host(host) {}

    QCoro::Task<bool> hasAllFilesAccess();
    QCoro::Task<QString> deviceName(); // "Telefono" when missing
    QCoro::Task<std::optional<QString>> deviceModel();
    QCoro::Task<> applySchedule(bool enabled, bool onlyWifi, bool onlyCharging);
    QCoro::Task<QList<AppInfo>> installedApps();
    QCoro::Task<bool> isInstalled(QString package);
    QCoro::Task<MessagesPermissions> messagesPermissions();
    QCoro::Task<Core::Json> exportMessages(QString dir); // an object; null counts as empty
    QCoro::Task<> acquireMulticastLock();
    void releaseMulticastLock();
    QCoro::Task<> notify(int id, QString title, QString text);
    QCoro::Task<bool> startForeground(QString text);
    void progress(const QString& text, int percent);
    QCoro::Task<> finished(QString outcome);

    PhoneHost& host() const { return m_host; }

private:
    QCoro::Task<Core::Json> device(QString method, Core::Json arguments = nullptr);

    PhoneHost& m_host;
};

} // namespace Phone::Host
