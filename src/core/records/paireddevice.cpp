/*
 * Converts a paired device to and from JSON. Reading is strict about the identifying texts and the
 * address list, but lenient about the pairing time.
 */
#include "core/records/paireddevice.h"

#include "core/errors.h"
#include "core/records/jsonfields.h"

using namespace Qt::StringLiterals;

namespace Core::Records {

namespace {
QString requiredText(const Json& j, const char* key)
{
    const auto it = j.find(key);
    // A null fails the text check just like a missing key, while an empty text passes.
    if (it == j.end() || !it->is_string())
        throw VellmoraError(u"Dispositivo abbinato illeggibile: manca \"%1\""_s.arg(QString::fromLatin1(key)));
    return fromStd(it->get<std::string>());
}
} // namespace

PairedDevice PairedDevice::fromJson(const Json& j)
{
    if (!j.is_object())
        throw VellmoraError(u"Dispositivo abbinato illeggibile: non è un oggetto"_s);
    PairedDevice d;
    d.fingerprint = requiredText(j, "fingerprint");
    d.alias = requiredText(j, "alias");
    d.token = requiredText(j, "token");
    d.ips = readTextList(j, "ips");
    const auto when = jsonOptString(j, "pairedAt");
    // Without a readable time the moment of this call is used, so reading the same record twice
    // can give devices that compare unequal.
    d.pairedAt = (when ? IsoDateTime::parse(*when) : std::nullopt).value_or(IsoDateTime::now());
    return d;
}

Json PairedDevice::toJson() const
{
    return Json{{"fingerprint", toStd(fingerprint)},
                {"alias", toStd(alias)},
                {"token", toStd(token)},
                {"ips", textListToJson(ips)},
                {"pairedAt", toStd(pairedAt.toString())}};
}

} // namespace Core::Records
