/*
 * Reads the archive of saved apps in a phone folder, laid out as one folder per package with one
 * subfolder per version, and describes each app by its newest version. A version counts when its
 * app.json can be read as an object. The newest one must also name APK files that all exist, or
 * the whole app is left out. Results are sorted by label and turned into JSON by toJson. Nothing
 * throws for a damaged entry; it is skipped.
 */
#include "core/transfer/savedapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

const QString APP_FOLDER = u"App"_s;
const QString APP_JSON = u"app.json"_s;
const QString ICON_FILE = u"icon.png"_s;
// app.json is a few hundred bytes; anything far larger is not the phone's file.
constexpr qint64 MAX_APP_JSON_BYTES = 1 << 20;

struct Version {
    qint64 code = 0;
    Json json;
    QString folder;
};

// A regular file, not a link: the archive never leads to files outside the store.
bool isPlainFile(const QFileInfo& info)
{
    // isFile follows links and is true for a link to a file, so the second test is needed.
    return info.isFile() && !info.isSymLink();
}

std::optional<Json> readAppJson(const QString& path)
{
    QFile f(path);
    // The size is checked before anything is read, so a huge file is never loaded into memory.
    if (!isPlainFile(QFileInfo(path)) || f.size() > MAX_APP_JSON_BYTES || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto json = parseJson(f.readAll());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

QFileInfoList subfolders(const QString& folder)
{
    // Sorting by name fixes the order that the stable sorts below keep for equal entries.
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

std::optional<SavedApp> readPackage(const QFileInfo& packageFolder)
{
    QList<Version> versions;
    for (const QFileInfo& folder : subfolders(packageFolder.filePath())) {
        const QString jsonPath = QDir(folder.filePath()).filePath(APP_JSON);
        if (!QFileInfo(jsonPath).isFile())
            continue;
        auto json = readAppJson(jsonPath);
        if (!json)
            continue;
        // Values in braces are evaluated from left to right, so the version code is read before
        // the JSON is moved away.
        versions.append({jsonInt(*json, "versionCode"), std::move(*json), folder.filePath()});
    }
    if (versions.isEmpty())
        return std::nullopt;
    // Highest code first: 9, 12, 10 becomes 12, 10, 9. Equal codes keep the order of their folder
    // names.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const Version& a, const Version& b) { return a.code > b.code; });

    const Version& newest = versions.front();
    const QString packageName = packageFolder.fileName();
    const QString versionFolderName = QFileInfo(newest.folder).fileName();
    SavedApp app;
    // The phone's own text wins for display, with the folder name as fallback. The APK paths below
    // use the real folder names instead, since they must match the disk.
    app.package = jsonString(newest.json, "package", packageName);
    app.label = jsonString(newest.json, "label", packageName);
    app.versionName = jsonString(newest.json, "versionName");
    app.versionCode = newest.code;

    const auto apks = newest.json.find("apks");
    // Only the newest version is tried; an older one does not step in when its list is missing or
    // empty.
    if (apks == newest.json.end() || !apks->is_array() || apks->empty())
        return std::nullopt;
    for (const Json& apk : *apks) {
        if (!apk.is_string())
            return std::nullopt;
        const QString name = fromStd(apk.get<std::string>());
        // The list names files of this version folder only.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"."_s || name == u".."_s)
            return std::nullopt;
        const QFileInfo file(QDir(newest.folder).filePath(name));
        // One missing APK drops the app, as a partial set would give a false size and an
        // incomplete install.
        if (!isPlainFile(file))
            return std::nullopt;
        // The path is relative to the phone folder, like App/com.demo/12/base.apk, which is the
        // form the download route takes.
        app.apks.append(APP_FOLDER + u'/' + packageName + u'/' + versionFolderName + u'/' + name);
        app.size += file.size();
    }

    // The icon is optional: without a readable one the field stays unset and toJson leaves the key
    // out.
    QFile icon(QDir(newest.folder).filePath(ICON_FILE));
    if (isPlainFile(QFileInfo(icon)) && icon.open(QIODevice::ReadOnly))
        app.icon = icon.readAll();
    for (const Version& v : versions) {
        const auto name = jsonOptString(v.json, "versionName");
        // Follows the sorted list, so the newest name comes first; a version without a name shows
        // its code.
        app.versions.append(name ? *name : QString::number(v.code));
    }
    return app;
}

} // namespace

Json SavedApp::toJson() const
{
    Json j = Json::object();
    j["package"] = toStd(package);
    j["label"] = toStd(label);
    j["versionName"] = toStd(versionName);
    j["versionCode"] = versionCode;
    Json list = Json::array();
    for (const QString& apk : apks)
        list.push_back(toStd(apk));
    j["apks"] = std::move(list);
    j["size"] = size;
    if (icon)
        j["icon"] = icon->toBase64().toStdString();
    Json names = Json::array();
    for (const QString& v : versions)
        names.push_back(toStd(v));
    j["versions"] = std::move(names);
    return j;
}

QList<SavedApp> readSavedApps(const QString& phoneFolder)
{
    QList<SavedApp> apps;
    const QString appFolder = QDir(phoneFolder).filePath(APP_FOLDER);
    const QFileInfo appInfo(appFolder);
    // isDir is also true for a link to a folder, so links are refused separately.
    if (!appInfo.isDir() || appInfo.isSymLink())
        return apps;
    for (const QFileInfo& package : subfolders(appFolder)) {
        if (auto app = readPackage(package))
            apps.append(std::move(*app));
    }
    // Ignores case, so "alpha" comes before "Beta".
    std::stable_sort(apps.begin(), apps.end(),
                     [](const SavedApp& a, const SavedApp& b) { return a.label.toLower() < b.label.toLower(); });
    return apps;
}

} // namespace Core::Transfer
