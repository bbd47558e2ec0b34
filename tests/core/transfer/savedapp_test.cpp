/*
 * Checks how readSavedApps turns the App/package/version folders of a phone's store into one entry
 * per package. Tests build such folders with version(), which writes the app.json and the apk
 * files separately, so that the two can disagree. They then compare the returned entries, or their
 * JSON, with what the newest version should give. No receiver or network is involved.
 */
#include "core/transfer/savedapp.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::readSavedApps;
using TestSupport::writeFile;

namespace {

class SavedAppArchive : public ::testing::Test {
protected:
    // appJson names the apks a version claims, apksOnDisk those that exist. Each file has 10
    // bytes, so the expected sizes are easy to count.
    void version(const QString& package, const QString& folder, Json appJson, const QStringList& apksOnDisk)
    {
        const QString dir = u"App/"_s + package + u'/' + folder + u'/';
        writeFile(file(dir + u"app.json"_s), Core::dumpJson(appJson));
        for (const QString& apk : apksOnDisk)
            writeFile(file(dir + apk), QByteArray(10, 'a'));
    }
    QString file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    QTemporaryDir m_dir;
};

// A null versionName or code leaves its key out, which gives an incomplete app.json.
Json appJson(const char* package, const char* label, const Json& versionName, const Json& code, Json apks)
{
    Json j = {{"package", package}, {"label", label}};
    if (!versionName.is_null())
        j["versionName"] = versionName;
    if (!code.is_null())
        j["versionCode"] = code;
    j["apks"] = std::move(apks);
    j["when"] = "2025-03-04T21:07:00.000";
    return j;
}

} // namespace

TEST_F(SavedAppArchive, NewestVersionDescribesTheAppAndAllVersionsAreListed)
{
    version(u"org.zeta"_s, u"7"_s, appJson("org.zeta", "zeta", "1.7", 7, {"base.apk"}), {u"base.apk"_s});
    // Compared as text, 7 would beat 12, so this shows that the newest is chosen by number. The
    // code 12.9 is read as 12.
    version(u"org.zeta"_s, u"12"_s, appJson("org.zeta", "zeta", nullptr, 12.9, {"base.apk", "split.apk"}),
            {u"base.apk"_s, u"split.apk"_s});
    writeFile(file(u"App/org.zeta/12/icon.png"_s), "PNG!");
    version(u"com.alpha"_s, u"3"_s, appJson("com.alpha", "Alpha", "3.0", 3, {"a.apk"}), {u"a.apk"_s});

    const auto apps = readSavedApps(m_dir.path());
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0].label, u"Alpha"_s);
    const auto& zeta = apps[1];
    EXPECT_EQ(zeta.versionCode, 12);
    EXPECT_EQ(zeta.versionName, u""_s);
    // Two apks of 10 bytes each; icon.png isn't counted.
    EXPECT_EQ(zeta.size, 20);
    // Newest first. Version 12 has no name, so its code is listed, while version 7 appears under
    // its name 1.7.
    EXPECT_EQ(zeta.versions, (QStringList{u"12"_s, u"1.7"_s}));
    EXPECT_EQ(zeta.toJson().dump(),
              R"({"package":"org.zeta","label":"zeta","versionName":"","versionCode":12,)"
              R"("apks":["App/org.zeta/12/base.apk","App/org.zeta/12/split.apk"],"size":20,"icon":"UE5HIQ==",)"
              R"("versions":["12","1.7"]})");
    EXPECT_FALSE(apps[0].toJson().contains("icon"));
}

TEST_F(SavedAppArchive, PackagesWithoutACompleteNewestVersionAreLeftOut)
{
    version(u"missing.apk"_s, u"1"_s, appJson("missing.apk", "m", "1", 1, {"a.apk"}), {u"a.apk"_s});
    // Version 2 lacks b.apk. The complete version 1 isn't used in its place: the whole package is
    // left out.
    version(u"missing.apk"_s, u"2"_s, appJson("missing.apk", "m", "2", 2, {"a.apk", "b.apk"}), {u"a.apk"_s});
    version(u"no.apks"_s, u"1"_s, appJson("no.apks", "n", "1", 1, Json::array()), {});
    // This path leads back to the version's own app.json, which exists, so the package is not left
    // out for a missing file.
    version(u"escaping"_s, u"1"_s, appJson("escaping", "e", "1", 1, {"../1/app.json"}), {});
    writeFile(file(u"App/broken/1/app.json"_s), "{not json");
    // Valid JSON, but not an object.
    writeFile(file(u"App/array/1/app.json"_s), "[]");
    QDir().mkpath(file(u"App/empty"_s));
    writeFile(file(u"App/stray-file"_s), "x");

    EXPECT_TRUE(readSavedApps(m_dir.path()).isEmpty());
    EXPECT_TRUE(readSavedApps(file(u"nowhere"_s)).isEmpty());
}

TEST_F(SavedAppArchive, MissingFieldsFallBackToTheFolderNames)
{
    writeFile(file(u"App/pkg.folder/5/app.json"_s), R"({"apks":["x.apk"]})");
    writeFile(file(u"App/pkg.folder/5/x.apk"_s), "12345");
    const auto apps = readSavedApps(m_dir.path());
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].package, u"pkg.folder"_s);
    EXPECT_EQ(apps[0].label, u"pkg.folder"_s);
    // Only package and label come from a folder name. The 5 isn't taken as the code, which stays 0
    // and is also listed as the version.
    EXPECT_EQ(apps[0].versionCode, 0);
    EXPECT_EQ(apps[0].versions, QStringList{u"0"_s});
}
