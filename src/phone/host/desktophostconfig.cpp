#include "phone/host/desktophostconfig.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/jsonutil.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone::Host {

DesktopHostConfig DesktopHostConfig::load(const QString& supportDir)
{
    DesktopHostConfig c;
    QFile file(QDir(supportDir).filePath(QString::fromLatin1(FILE_NAME)));
    if (!file.exists())
        return c;
    if (!file.open(QIODevice::ReadOnly))
        throw Core::FileSystemError(u"host.json illeggibile: "_s + file.errorString(), file.fileName());
    const auto j = Core::parseJson(file.readAll());
    if (!j || !j->is_object())
        throw Core::VellmoraError(u"host.json non è un oggetto JSON"_s);
    c.storage = Core::jsonString(*j, "storage");
    c.deviceName = Core::jsonString(*j, "deviceName");
    c.deviceModel = Core::jsonString(*j, "deviceModel");
    c.messagesDir = Core::jsonString(*j, "messagesDir");
    c.appsManifest = Core::jsonString(*j, "appsManifest");
    c.allFilesAccess = Core::jsonBool(*j, "allFilesAccess", true);
    c.foreground = Core::jsonBool(*j, "foreground", true);
    if (const auto folders = j->find("folders"); folders != j->end() && folders->is_array()) {
        for (const Json& folder : *folders) {
            if (folder.is_string())
                c.folders << Core::fromStd(folder.get<std::string>());
        }
    }
    const auto ports = j->find("pcPorts");
    if (ports != j->end() && ports->is_object()) {
        for (const auto& [fingerprint, port] : ports->items()) {
            if (port.is_number_integer())
                c.pcPorts.insert(Core::fromStd(fingerprint), port.get<int>());
        }
    }
    return c;
}

void DesktopHostConfig::save(const QString& supportDir) const
{
    Json folderList = Json::array();
    for (const QString& folder : folders)
        folderList.push_back(Core::toStd(folder));
    Json ports = Json::object();
    for (auto it = pcPorts.cbegin(); it != pcPorts.cend(); ++it)
        ports[Core::toStd(it.key())] = it.value();
    const Json j{
        {"storage", Core::toStd(storage)},
        {"deviceName", Core::toStd(deviceName)},
        {"deviceModel", Core::toStd(deviceModel)},
        {"messagesDir", Core::toStd(messagesDir)},
        {"appsManifest", Core::toStd(appsManifest)},
        {"allFilesAccess", allFilesAccess},
        {"foreground", foreground},
        {"pcPorts", ports},
        {"folders", folderList},
    };
    QDir().mkpath(supportDir);
    Core::writeFileAtomically(QDir(supportDir).filePath(QString::fromLatin1(FILE_NAME)), Core::dumpJson(j, 2));
}

} // namespace Phone::Host
