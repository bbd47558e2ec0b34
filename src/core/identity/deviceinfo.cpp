/*
 * Converts the device descriptor to and from JSON. Reading starts from a default-constructed
 * descriptor and replaces a field only when its key holds a non-null value, so the defaults live
 * in the struct alone. Text, number and boolean fields share one null test and one error, which
 * names the offending key; the first bad field abandons the whole read.
 */
#include "core/identity/deviceinfo.h"

#include "core/errors.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Core::Identity {
namespace {

[[noreturn]] void wrongType(const char* key)
{
    throw VellmoraError(u"descrittore del dispositivo: tipo errato per \"%1\""_s.arg(QLatin1StringView(key)));
}

// Points into the caller's object, so the result must not outlive it.
const Json* present(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : &*it;
}

QString text(const Json& o, const char* key, const QString& fallback)
{
    const Json* v = present(o, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongType(key);
    return fromStd(v->get<std::string>());
}

} // namespace

Json DeviceInfo::toJson() const
{
    Json j = Json::object();
    j["alias"] = toStd(alias);
    j["version"] = toStd(version);
    // An absent model is written as an explicit null, which present() treats as missing when read
    // back.
    j["deviceModel"] = deviceModel ? Json(toStd(*deviceModel)) : Json(nullptr);
    j["deviceType"] = toStd(deviceType);
    j["fingerprint"] = toStd(fingerprint);
    j["port"] = port;
    j["protocol"] = toStd(protocol);
    j["download"] = download;
    return j;
}

DeviceInfo DeviceInfo::fromJson(const Json& object, std::optional<QString> address)
{
    if (!object.is_object())
        throw VellmoraError(u"descrittore del dispositivo: non è un oggetto JSON"_s);
    DeviceInfo d;
    d.alias = text(object, "alias", d.alias);
    d.version = text(object, "version", d.version);
    // Tested separately because text() would turn absence into an engaged, empty optional.
    if (present(object, "deviceModel"))
        d.deviceModel = text(object, "deviceModel", {});
    d.deviceType = text(object, "deviceType", d.deviceType);
    d.fingerprint = text(object, "fingerprint", d.fingerprint);
    if (const Json* port = present(object, "port")) {
        if (!port->is_number())
            wrongType("port");
        // Truncated like the peers do; a value outside int would be undefined to convert.
        const double value = std::trunc(port->get<double>());
        // Truncation comes first, so 80.9 gives 80. NaN and infinities are refused here, before
        // the cast.
        if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            wrongType("port");
        d.port = static_cast<int>(value);
    }
    d.protocol = text(object, "protocol", d.protocol);
    if (const Json* download = present(object, "download")) {
        if (!download->is_boolean())
            wrongType("download");
        d.download = download->get<bool>();
    }
    d.address = std::move(address);
    return d;
}

} // namespace Core::Identity
