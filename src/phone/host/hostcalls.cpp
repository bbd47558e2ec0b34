#include "phone/host/hostcalls.h"

#include "core/errors.h"

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone::Host {
namespace {

QString channel(const char* name)
{
    return QString::fromLatin1(name);
}

bool isTrue(const Json& v)
{
    return v.is_boolean() && v.get<bool>();
}

// Stricter than the other conversions: an entry that isn't an object or has no package throws, and
// installedApps() then gives no list at all. A missing label falls back to the package name, and
// APK items that aren't strings are skipped.
AppInfo appFromJson(const Json& j)
{
    if (!j.is_object())
        throw Core::VellmoraError(u"voce dell'elenco delle app non valida"_s);
    AppInfo app;
    app.package = Core::jsonString(j, "package");
    if (app.package.isEmpty())
        throw Core::VellmoraError(u"app senza \"package\" nell'elenco"_s);
    app.label = Core::jsonString(j, "label", app.package);
    app.versionName = Core::jsonString(j, "versionName");
    app.versionCode = Core::jsonInt(j, "versionCode");
    const auto apks = j.find("apks");
    if (apks != j.end() && apks->is_array()) {
        for (const Json& apk : *apks) {
            if (apk.is_string())
                app.apks << Core::fromStd(apk.get<std::string>());
        }
    }
    // Base64 is plain ASCII, so toLatin1() loses nothing. DesktopHost encodes the icon file this
    // way in its answer.
    if (const auto icon = Core::jsonOptString(j, "icon"))
        app.icon = QByteArray::fromBase64(icon->toLatin1());
    return app;
}

} // namespace

// The parameters are taken by value because a suspended coroutine can outlive the caller's
// temporaries. A call without arguments sends JSON null.
QCoro::Task<Json> HostCalls::device(QString method, Json arguments)
{
    const QString device = channel(DEVICE_CHANNEL);
    Json answer = co_await m_host.invoke(device, method, std::move(arguments));
    co_return answer;
}

QCoro::Task<bool> HostCalls::hasAllFilesAccess()
{
    const Json answer = co_await device(u"hasAllFilesAccess"_s);
    co_return isTrue(answer);
}

QCoro::Task<QString> HostCalls::deviceName()
{
    const Json answer = co_await device(u"deviceName"_s);
    // DesktopHost sends null for a name that isn't set; null and an empty string both become
    // "Telefono".
    co_return answer.is_string() && !answer.get<std::string>().empty() ? Core::fromStd(answer.get<std::string>())
                                                                       : u"Telefono"_s;
}

QCoro::Task<std::optional<QString>> HostCalls::deviceModel()
{
    const Json answer = co_await device(u"deviceModel"_s);
    // Unlike the name, a missing model has no substitute text: the caller gets nullopt and must
    // handle it.
    co_return answer.is_string() ? std::optional<QString>(Core::fromStd(answer.get<std::string>())) : std::nullopt;
}

QCoro::Task<> HostCalls::applySchedule(bool enabled, bool onlyWifi, bool onlyCharging)
{
    Json arguments = Json::object();
    arguments["enabled"] = enabled;
    arguments["onlyWifi"] = onlyWifi;
    arguments["onlyCharging"] = onlyCharging;
    co_await device(u"applySchedule"_s, std::move(arguments));
}

QCoro::Task<QList<AppInfo>> HostCalls::installedApps()
{
    const Json answer = co_await device(QString::fromLatin1(INSTALLED_APPS_METHOD));
    QList<AppInfo> apps;
    // Anything but an array means no apps and is not an error.
    if (answer.is_array()) {
        for (const Json& item : answer)
            apps << appFromJson(item);
    }
    co_return apps;
}

QCoro::Task<bool> HostCalls::isInstalled(QString package)
{
    Json arguments = Json::object();
    arguments["package"] = Core::toStd(package);
    const Json answer = co_await device(u"isInstalled"_s, std::move(arguments));
    co_return isTrue(answer);
}

QCoro::Task<MessagesPermissions> HostCalls::messagesPermissions()
{
    const Json answer = co_await device(u"messagesPermissions"_s);
    co_return MessagesPermissions{Core::jsonBool(answer, "sms"), Core::jsonBool(answer, "calls"),
                                  Core::jsonBool(answer, "contacts")};
}

QCoro::Task<Json> HostCalls::exportMessages(QString dir)
{
    Json arguments = Json::object();
    arguments["dir"] = Core::toStd(dir);
    const Json answer = co_await device(u"exportMessages"_s, std::move(arguments));
    co_return answer.is_object() ? answer : Json::object();
}

QCoro::Task<> HostCalls::acquireMulticastLock()
{
    co_await device(u"acquireMulticastLock"_s);
}

// Posted and not awaited, so code that isn't a coroutine can call it too, and it can't report a
// failure.
void HostCalls::releaseMulticastLock()
{
    m_host.post(channel(DEVICE_CHANNEL), u"releaseMulticastLock"_s, nullptr);
}

QCoro::Task<> HostCalls::notify(int id, QString title, QString text)
{
    Json arguments = Json::object();
    arguments["id"] = id;
    arguments["title"] = Core::toStd(title);
    arguments["text"] = Core::toStd(text);
    co_await device(u"notify"_s, std::move(arguments));
}

QCoro::Task<bool> HostCalls::startForeground(QString text)
{
    Json arguments = Json::object();
    arguments["text"] = Core::toStd(text);
    const QString background = channel(BACKGROUND_CHANNEL);
    const Json answer = co_await m_host.invoke(background, u"startForeground"_s, std::move(arguments));
    co_return isTrue(answer);
}

void HostCalls::progress(const QString& text, int percent)
{
    m_host.post(channel(BACKGROUND_CHANNEL), u"progress"_s, Json{{"text", Core::toStd(text)}, {"percent", percent}});
}

QCoro::Task<> HostCalls::finished(QString outcome)
{
    // A bare string, not an object as in the other calls with arguments: DesktopHost stores an
    // empty outcome for any other type.
    Json argument = Core::toStd(outcome);
    const QString background = channel(BACKGROUND_CHANNEL);
    co_await m_host.invoke(background, u"finished"_s, std::move(argument));
}

} // namespace Phone::Host
