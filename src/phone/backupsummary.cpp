/*
 * Builds the record of a finished backup run from its progress counters and converts it to and
 * from JSON. Writing puts every field in the object, while reading checks each one and throws a
 * VellmoraError at the first that does not fit, so a caller gets a complete summary or none.
 */
#include "phone/backupsummary.h"

#include "core/errors.h"
#include "phone/backupprogress.h"

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone {
namespace {

// The reference points into j, so it is valid only while j lives. A key holding null counts as
// present; the callers' type checks reject it.
const Json& required(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end())
        throw Core::VellmoraError(u"manca \"%1\" nel riepilogo del backup"_s.arg(QLatin1StringView(key)));
    return *it;
}

qint64 requiredCount(const Json& j, const char* key)
{
    const Json& v = required(j, key);
    if (v.is_number_integer())
        return v.get<qint64>();
    // A count stored as 3.0 is accepted too, and a fraction is cut off: 3.7 gives 3.
    if (v.is_number_float())
        return static_cast<qint64>(v.get<double>());
    throw Core::VellmoraError(u"tipo errato per \"%1\""_s.arg(QLatin1StringView(key)));
}

} // namespace

BackupSummary BackupSummary::of(const BackupProgress& progress, bool ok, std::optional<QString> message)
{
    // Filled by position: the order must follow the fields' declaration, since swapped counters
    // would still compile.
    return BackupSummary{Core::IsoDateTime::now(), ok,
                         progress.filesCopied,     progress.bytesCopied,
                         progress.filesSkipped,    progress.errors,
                         std::move(message),       progress.filesVerified};
}

Json BackupSummary::toJson() const
{
    return Json{
        {"when", Core::toStd(when.toString())},
        {"ok", ok},
        {"filesCopied", filesCopied},
        {"bytesCopied", bytesCopied},
        {"filesSkipped", filesSkipped},
        {"errors", errors},
        {"message", message ? Json(Core::toStd(*message)) : Json(nullptr)},
        {"filesVerified", filesVerified},
    };
}

BackupSummary BackupSummary::fromJson(const Json& j)
{
    if (!j.is_object())
        throw Core::VellmoraError(u"il riepilogo del backup non è un oggetto"_s);
    BackupSummary s;
    const Json& when = required(j, "when");
    const auto parsed = when.is_string() ? Core::IsoDateTime::parse(Core::fromStd(when.get<std::string>()))
                                         : std::nullopt;
    if (!parsed)
        throw Core::VellmoraError(u"data illeggibile nel riepilogo del backup"_s);
    s.when = *parsed;
    const Json& ok = required(j, "ok");
    if (!ok.is_boolean())
        throw Core::VellmoraError(u"tipo errato per \"ok\""_s);
    s.ok = ok.get<bool>();
    s.filesCopied = requiredCount(j, "filesCopied");
    s.bytesCopied = requiredCount(j, "bytesCopied");
    s.filesSkipped = requiredCount(j, "filesSkipped");
    s.errors = requiredCount(j, "errors");
    s.message = Core::jsonOptString(j, "message");
    // Older records keep the default 0, but a value that is present must be a number.
    if (j.contains("filesVerified"))
        s.filesVerified = requiredCount(j, "filesVerified");
    return s;
}

} // namespace Phone
