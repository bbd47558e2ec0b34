/*
 * Shields start-up from bad settings by running the caller's reader inside a try block and using
 * its outcome to decide whether the raw bytes are kept.
 */
#include "core/settingsfile.h"

#include "core/keptcopy.h"
#include "core/log.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace Core {

bool readSettingsLogged(const QString& unreadableMessage, const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        Log::e(unreadableMessage, e);
        return false;
    }
}

void readSettingsFile(const QString& path, const QString& unreadableMessage,
                      const std::function<void(const Json&)>& read)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::e(unreadableMessage, file.errorString());
        return;
    }
    // Held beyond parsing: the kept copy is made from these same bytes, without a second read.
    const QByteArray bytes = file.readAll();
    const auto json = parseJson(bytes);
    if (!json)
        Log::e(unreadableMessage, u"JSON non valido"_s);
    // The short circuit keeps `read` from dereferencing an empty result; keys filled before a
    // throw stay filled.
    if (!json || !readSettingsLogged(unreadableMessage, [&] { read(*json); }))
        keepCopyOfPartlyReadFile(path, bytes);
}

} // namespace Core
