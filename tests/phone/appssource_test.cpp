/*
 * Checks what the app backup offers the PC when one of two listed apps lacks an APK. The manifest
 * and files go into a temporary folder, a desktop host reads them, and the task that collects the
 * items is run to its end so that their paths can be compared in order. A second call then shows
 * that the exported app.json is left alone.
 */
#include "phone/appssource.h"
#include "phone/host/desktophost.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::writeFile;

namespace {

TEST(AppsSource, AnAppWithAnUnreadableApkContributesNothing)
{
    QTemporaryDir dir;
    Phone::Host::DesktopHostConfig config;
    config.storage = dir.path() + u"/storage"_s;
    config.appsManifest = dir.path() + u"/apps.json"_s;
    writeFile(dir.path() + u"/good.apk"_s, "apk");
    writeFile(dir.path() + u"/ok.apk"_s, "apk2");
    writeFile(dir.path() + u"/storage/Android/media/com.broken/m.jpg"_s, "m");
    writeFile(dir.path() + u"/storage/Android/media/com.good/m.jpg"_s, "m");
    // com.broken has one APK on disk and one that was never written. The expected list leaves out
    // its good.apk and its media file too, so an app is taken whole or not at all.
    writeFile(config.appsManifest,
              R"([{"package":"com.broken","label":"Rotta","versionCode":3,"apks":["good.apk","missing.apk"]},)"
              R"({"package":"com.good","label":"Buona","versionCode":7,"apks":["ok.apk"]}])");
    Phone::Host::DesktopHost host(config, dir.path() + u"/support"_s);
    Phone::Host::HostCalls calls(host);
    const auto items = QCoro::waitFor(Phone::AppsSource::appBackupItems(calls, {u"com.broken"_s, u"com.good"_s}));
    QStringList paths;
    for (const Phone::ScanItem& item : items)
        paths << item.relPath;
    EXPECT_EQ(paths, (QStringList{u"App/com.good/7/ok.apk"_s, u"App/com.good/7/app.json"_s,
                                  u"Android/media/com.good/m.jpg"_s}));
    // Written once per version: a second run keeps the same file and time.
    const QString appJson = dir.path() + u"/support/apps_export/com.good/7/app.json"_s;
    const QDateTime written = QFileInfo(appJson).lastModified();
    QCoro::waitFor(Phone::AppsSource::appBackupItems(calls, {u"com.good"_s}));
    EXPECT_EQ(QFileInfo(appJson).lastModified(), written);
}

} // namespace
