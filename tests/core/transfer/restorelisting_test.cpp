/*
 * Checks the listings that RestoreListing builds from a phone folder on disk: the gzipped index,
 * the files of one folder and the dated versions. Each test lays out small files in a temporary
 * folder and calls the functions directly, without a server. Where whole JSON texts are compared,
 * the order of the fields and the time format count as well. lookupIn() supplies the backup index
 * entries from a JSON literal.
 */
#include "core/transfer/restorelisting.h"

#include "core/transfer/storepaths.h"
#include "gunzip.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <map>
#include <memory>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::RestoreListing;
using TestSupport::writeFile;

namespace {

// The returned function shares ownership of the map, so the entry pointers it hands out stay valid
// while a copy of it lives. A path without an entry gives nullptr.
RestoreListing::IndexLookup lookupIn(const Json& index)
{
    auto entries = std::make_shared<std::map<QString, Core::Transfer::IndexEntry>>();
    for (const auto& [path, entry] : index.items())
        entries->emplace(QString::fromStdString(path), Core::Transfer::IndexEntryCodec::fromJson(entry));
    return [entries](const QString& path) -> const Core::Transfer::IndexEntry* {
        const auto it = entries->find(path);
        return it == entries->end() ? nullptr : &it->second;
    };
}

class RestoreListingStore : public ::testing::Test {
protected:
    QString file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RestoreListingStore, IndexLeavesOutTheStoresOwnFilesAndUsesTheBackupIndex)
{
    // Nothing else is in the folder yet, so a count of 0 proves that each of these names is left
    // out.
    for (const char* internal :
         {".vellmora-indice.jsonl", ".vellmora-indice.jsonl.tmp", "DCIM/b.jpg.part", "Backup WhatsApp/WhatsApp/x",
          "Messaggi chiamate rubrica/s/sms.json", "App/a/1/app.json", "Duplicati rimossi/DCIM/c.jpg"})
        writeFile(file(QString::fromUtf8(internal)), "x");
    EXPECT_EQ(RestoreListing::buildIndex(m_dir.path(), lookupIn(Json::object())).count, 0);
    EXPECT_EQ(gunzip(RestoreListing::buildIndex(m_dir.path(), lookupIn(Json::object())).gzipped), R"({"files":[]})");

    writeFile(file(u"Photos/a.jpg"_s), "12345");
    writeFile(file(u"DCIM/b.jpg"_s), "123");
    // A fixed UTC time makes the expected text independent of the machine's time zone. This file
    // has no index entry, so its date must come from the disk.
    Core::Transfer::StorePaths::setModified(file(u"Photos/a.jpg"_s),
                                            QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The link must not be listed: the count below is 2, not 3.
    ASSERT_TRUE(QFile::link(file(u"Photos/a.jpg"_s), file(u"Photos/link.jpg"_s)));
    // Only b.jpg has an entry. Its original path and date are taken from here, while a.jpg gets
    // /storage/emulated/0/ put before its stored path.
    const Json index = {
        {"DCIM/b.jpg", {{"p", "/storage/emulated/0/DCIM/Camera/b.jpg"}, {"s", 3}, {"m", "2024-05-06T07:08:09.000Z"}}}};

    const auto result = RestoreListing::buildIndex(m_dir.path(), lookupIn(index));
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(
        gunzip(result.gzipped),
        R"({"files":[{"stored":"DCIM/b.jpg","original":"/storage/emulated/0/DCIM/Camera/b.jpg","size":3,)"
        R"("modified":"2024-05-06T07:08:09.000Z"},{"stored":"Photos/a.jpg","original":"/storage/emulated/0/Photos/a.jpg",)"
        R"("size":5,"modified":"2025-01-02T03:04:05.000Z"}]})");
    // A folder that does not exist counts as empty and is no error.
    EXPECT_EQ(RestoreListing::buildIndex(file(u"nowhere"_s), lookupIn(index)).count, 0);
}

TEST_F(RestoreListingStore, FilesArePathsFromThePhoneFolderWithoutPartFiles)
{
    writeFile(file(u"Docs/a.txt"_s), "12");
    writeFile(file(u"Docs/sub/b.txt"_s), "123");
    writeFile(file(u"Docs/sub/c.txt.part"_s), "1");
    writeFile(file(u"Other/d.txt"_s), "1");
    // Paths start from the first argument, the phone folder, hence "Docs/a.txt" and not "a.txt".
    // Of the four files written, the .part file and the one in Other are missing from the answer.
    const Json answer = RestoreListing::files(m_dir.path(), file(u"Docs"_s));
    ASSERT_EQ(answer["files"].size(), 2u);
    EXPECT_EQ(answer["files"][0]["path"], "Docs/a.txt");
    EXPECT_EQ(answer["files"][1]["path"], "Docs/sub/b.txt");
    EXPECT_EQ(answer["files"][1]["size"], 3);
    EXPECT_TRUE(answer["files"][1]["modified"].get<std::string>().ends_with("Z"));
}

TEST_F(RestoreListingStore, VersionsReadTheStampOrTheFolderTime)
{
    writeFile(file(u"WA/2024-03-07 21.05/Databases/a"_s), "1234");
    writeFile(file(u"WA/2024-03-07 21.05/Databases/b.part"_s), "99");
    QDir().mkpath(file(u"WA/old"_s));
    // There is no month 13, so this name is not a valid stamp, yet the folder still counts as a
    // version.
    QDir().mkpath(file(u"WA/2024-13-07 21.05"_s));
    writeFile(file(u"WA/loose-file"_s), "1");
    const Json answer = RestoreListing::versions(file(u"WA"_s));
    // The three folders count, the loose file does not.
    ASSERT_EQ(answer["versions"].size(), 3u);
    // The stamp's 21.05 becomes 21:05:00.000 with no "Z", as it is local time. The 4 bytes are
    // those of "a"; the two of b.part are not added.
    EXPECT_EQ(answer["versions"][0].dump(),
              R"({"label":"WA","stamp":"2024-03-07 21.05","when":"2024-03-07T21:05:00.000","bytes":4})");
    EXPECT_EQ(answer["versions"][2]["stamp"], "old");
    const auto oldWhen = QDateTime::fromString(QString::fromStdString(answer["versions"][2]["when"]), Qt::ISODateWithMs);
    // "old" holds no stamp, so its time is that of the folder, made a moment ago; 60 seconds leave
    // room for a slow run.
    EXPECT_LT(std::abs(oldWhen.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(RestoreListing::emptyAnswer().dump(), R"({"versions":[],"files":[],"apps":[]})");
}
