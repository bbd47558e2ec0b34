/*
 * Turns an address book export into a map from phone key to display name. latestPhoneNames() picks
 * the copy folder, readPhoneNames() loads and parses its file, and phoneNames() filters the
 * contacts. Contacts without a name or a phone list are skipped, while a file that cannot be read
 * or parsed throws.
 */
#include "pc/whatsapp/phonenames.h"

#include "core/errors.h"
#include "core/translations.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <QFile>

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {
const QString RUBRICA_FILE = u"rubrica.json"_s;
constexpr qsizetype MIN_DIGITS = 6;
} // namespace

WaArchive::Names phoneNames(const Core::Json& contacts)
{
    WaArchive::Names names;
    if (!contacts.is_array())
        return names;
    for (const Core::Json& contact : contacts) {
        const QString name = Core::jsonString(contact, "name");
        if (name.isEmpty() || !contact.contains("phones") || !contact["phones"].is_array())
            continue;
        for (const Core::Json& phone : contact["phones"]) {
            if (!phone.is_string())
                continue;
            QString digits = Core::fromStd(phone.get<std::string>());
            // Only ASCII digits stay: "+39 06 1234" becomes "39061234" and is kept, while "112" is
            // too short.
            digits.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
            if (digits.size() < MIN_DIGITS)
                continue;
            const QString key = WaArchive::_key(digits);
            if (!names.contains(key))
                names.insert(key, name);
        }
    }
    return names;
}

WaArchive::Names readPhoneNames(const QString& rubricaJson)
{
    QFile file(rubricaJson);
    if (!file.open(QIODevice::ReadOnly))
        throw Core::FileSystemError(Core::tr(u"Non riesco a leggere la rubrica ({a})."_s, file.errorString()),
                                    rubricaJson);
    const auto json = Core::parseJson(file.readAll());
    if (!json)
        throw Core::VellmoraError(Core::tr(u"Non riesco a leggere la rubrica ({a})."_s, rubricaJson));
    return phoneNames(*json);
}

WaArchive::Names latestPhoneNames(const QString& copiesFolder)
{
    const QDir dir(copiesFolder);
    if (!dir.exists())
        return {};
    QStringList copies = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Names are compared as text, so "9" comes before "10"; the first is the newest only if the
    // names sort by date.
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (const QString& copy : copies) {
        const QString path = dir.filePath(copy + u'/' + RUBRICA_FILE);
        // The first copy that has the file decides: if that file cannot be read or parsed, the
        // exception goes to the caller and older copies are not tried.
        if (QFile::exists(path))
            return readPhoneNames(path);
    }
    return {};
}

} // namespace Pc::WhatsApp
