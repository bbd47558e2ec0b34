#include "phone/host/desktophost.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone::Host {
namespace {

// The export files, in the order they enter the hash.
const QStringList EXPORT_FILES{u"sms.json"_s, u"chiamate.json"_s, u"rubrica.json"_s, u"rubrica.vcf"_s};
constexpr qint64 MAX_ICON_BYTES = 4 * 1024 * 1024;

QByteArray readAllOrThrow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Core::FileSystemError(u"Non riesco a leggere "_s + path + u": "_s + file.errorString(), path,
                                    file.error());
    return file.readAll();
}

// Invalid JSON or a value that is not an array counts as 0, so such a file is still exported
// instead of stopping the export.
qint64 countOf(const QByteArray& json)
{
    const auto list = Core::parseJson(json);
    return list && list->is_array() ? static_cast<qint64>(list->size()) : 0;
}

// With a manifest at /x/apps.json, "apks/a.apk" becomes /x/apks/a.apk whatever the working
// directory is; an absolute path stays as it is.
QString resolved(const QString& base, const QString& path)
{
    return QFileInfo(path).isAbsolute() ? path : QDir(base).filePath(path);
}

} // namespace

DesktopHost::DesktopHost(DesktopHostConfig config, QString supportDir, Writer terminal)
    : m_config(std::move(config)), m_supportDir(std::move(supportDir)), m_terminal(std::move(terminal))
{}

QList<BackupFolder> DesktopHost::standardFolders() const
{
    QList<BackupFolder> folders = existingDefaultFolders(m_config.storage);
    const QDir storage(m_config.storage);
    const auto add = [&](const QString& path) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString rel = QDir::cleanPath(storage.relativeFilePath(QFileInfo(path).absoluteFilePath()));
        // The storage itself (an XDG folder set to the home means "none") and folders outside it are left out.
        if (rel == u"."_s || rel == u".."_s || rel.startsWith(u"../"_s) || QDir::isAbsolutePath(rel))
            return;
        for (const BackupFolder& known : std::as_const(folders)) {
            if (known.rel == rel)
                return;
        }
        folders << BackupFolder{rel, QFileInfo(path).fileName()};
    };
    // The user's folders as the desktop names them (~/.config/user-dirs.dirs), e.g. Immagini.
    for (const auto location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation, QStandardPaths::MusicLocation,
          QStandardPaths::MoviesLocation, QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation})
        add(QStandardPaths::writableLocation(location));
    for (const QString& folder : m_config.folders)
        add(folder);
    return folders;
}

void DesktopHost::say(const QString& line) const
{
    // The writer is optional, and calling an empty std::function would throw.
    if (m_terminal)
        m_terminal(line);
}

QCoro::Task<Json> DesktopHost::invoke(QString channel, QString method, Json arguments)
{
    if (channel == QString::fromLatin1(BACKGROUND_CHANNEL)) {
        if (method == u"startForeground"_s) {
            Core::Log::i(u"Servizio in primo piano: "_s + Core::jsonString(arguments, "text"));
            co_return Json(m_config.foreground);
        }
        if (method == u"finished"_s)
            co_return Json(nullptr);
        throw Core::VellmoraError(u"metodo sconosciuto: "_s + method);
    }
    co_return answer(method, arguments);
}

void DesktopHost::post(QString channel, QString method, Json arguments)
{
    if (channel == QString::fromLatin1(BACKGROUND_CHANNEL) && method == u"progress"_s)
        return; // the terminal shows its own, richer progress line
    try {
        answer(method, arguments);
    } catch (const std::exception& e) {
        Core::Log::e(u"Chiamata all'host non riuscita: "_s + method, e);
    }
}

Json DesktopHost::answer(const QString& method, const Json& arguments)
{
    if (method == u"hasAllFilesAccess"_s)
        return m_config.allFilesAccess && QFileInfo(m_config.storage).isDir();
    if (method == u"deviceName"_s) {
        // A computer is known by its own name, as a phone is by the name its owner gave it.
        const QString name = m_config.deviceName.isEmpty() ? QSysInfo::machineHostName() : m_config.deviceName;
        return name.isEmpty() ? Json(nullptr) : Json(Core::toStd(name));
    }
    if (method == u"deviceModel"_s)
        return m_config.deviceModel.isEmpty() ? Json(nullptr) : Json(Core::toStd(m_config.deviceModel));
    if (method == u"applySchedule"_s) {
        Core::Log::i(u"Pianificazione dell'host: "_s + Core::fromStd(arguments.dump()));
        return nullptr;
    }
    if (method == QString::fromLatin1(INSTALLED_APPS_METHOD))
        return installedApps();
    if (method == u"isInstalled"_s) {
        const QString package = Core::jsonString(arguments, "package");
        const Json apps = installedApps();
        for (const Json& app : apps) {
            if (Core::jsonString(app, "package") == package)
                return true;
        }
        return false;
    }
    if (method == u"messagesPermissions"_s) {
        const bool granted = !m_config.messagesDir.isEmpty();
        return Json{{"sms", granted}, {"calls", granted}, {"contacts", granted}};
    }
    if (method == u"exportMessages"_s)
        return exportMessages(Core::jsonString(arguments, "dir"));
    if (method == u"acquireMulticastLock"_s || method == u"releaseMulticastLock"_s)
        return nullptr;
    if (method == u"notify"_s) {
        const QString line = Core::jsonString(arguments, "title") + u": "_s + Core::jsonString(arguments, "text");
        Core::Log::i(u"Notifica: "_s + line);
        say(line);
        return nullptr;
    }
    throw Core::VellmoraError(u"metodo sconosciuto: "_s + method);
}

Json DesktopHost::installedApps() const
{
    if (m_config.appsManifest.isEmpty())
        return Json::array();
    const auto manifest = Core::parseJson(readAllOrThrow(m_config.appsManifest));
    if (!manifest || !manifest->is_array())
        throw Core::VellmoraError(u"Elenco delle app non valido: "_s + m_config.appsManifest);
    const QString base = QFileInfo(m_config.appsManifest).absolutePath();
    Json apps = Json::array();
    for (const Json& entry : *manifest) {
        // The entry is copied whole, so keys such as "package" and "label" pass through untouched;
        // "apks", "size" and "icon" are replaced below.
        Json app = entry;
        Json apks = Json::array();
        qint64 size = 0;
        const auto listed = entry.find("apks");
        if (listed != entry.end() && listed->is_array()) {
            for (const Json& apk : *listed) {
                if (!apk.is_string())
                    continue;
                const QString path = resolved(base, Core::fromStd(apk.get<std::string>()));
                // A missing file adds 0 to the size, but its path stays in the list.
                size += QFileInfo(path).size();
                apks.push_back(Core::toStd(path));
            }
        }
        app["apks"] = apks;
        app["size"] = size;
        // The manifest holds a path here while HostCalls expects Base64 text, so the path must go
        // even when the icon can't be loaded.
        app.erase("icon");
        if (const auto icon = Core::jsonOptString(entry, "icon")) {
            QFile file(resolved(base, *icon));
            // The size is checked before the read, so a huge file isn't loaded; exactly 4194304
            // bytes still pass. An icon that is too big or can't be opened leaves the app without
            // one.
            if (file.size() <= MAX_ICON_BYTES && file.open(QIODevice::ReadOnly))
                app["icon"] = file.readAll().toBase64().toStdString();
        }
        apps.push_back(app);
    }
    return apps;
}

Json DesktopHost::exportMessages(const QString& dir) const
{
    if (dir.isEmpty() || m_config.messagesDir.isEmpty())
        throw Core::VellmoraError(u"Nessuna cartella dei messaggi"_s);
    QDir().mkpath(dir);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 counts[3] = {0, 0, 0};
    for (qsizetype i = 0; i < EXPORT_FILES.size(); ++i) {
        const QString source = QDir(m_config.messagesDir).filePath(EXPORT_FILES[i]);
        const QString target = QDir(dir).filePath(EXPORT_FILES[i]);
        if (!QFileInfo::exists(source)) {
            QFile::remove(target);
            continue;
        }
        const QByteArray content = readAllOrThrow(source);
        hash.addData(EXPORT_FILES[i].toUtf8() + '\n' + QByteArray::number(content.size()) + '\n');
        hash.addData(content);
        if (i < 3)
            counts[i] = countOf(content);
        // Rewritten only when the content changed, like an exporter that compares first.
        if (!QFileInfo::exists(target) || readAllOrThrow(target) != content)
            Core::writeFileAtomically(target, content);
    }
    return Json{{"hash", hash.result().toHex().toStdString()},
                {"sms", counts[0]},
                {"calls", counts[1]},
                {"contacts", counts[2]}};
}

} // namespace Phone::Host
