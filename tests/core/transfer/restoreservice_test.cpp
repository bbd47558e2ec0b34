/*
 * Runs the restore routes restore-index, list and download over HTTPS against the fixture's
 * receiver, after laying out files in the phone folder. get() sends the fingerprint and token,
 * which the ports' restoreFolderFor() turns into a folder or a refusal. The tests then compare
 * status, headers and body. Later ones ask for odd paths or plant links, and check that content
 * from outside the phone folder does not come back.
 */
#include "core/transfer/restoreservice.h"

#include "core/transfer/storepaths.h"
#include "gunzip.h"
#include "receiverfixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using TestSupport::writeFile;

namespace {

class RestoreServiceTest : public ReceiverFixture {
protected:
    HttpsClient::Response get(const char* route, const QList<QPair<QString, QString>>& query = {},
                              const QString& fingerprint = PHONE_A, const std::optional<QString>& token = TOKEN_A)
    {
        QUrlQuery q;
        q.addQueryItem(u"fingerprint"_s, fingerprint);
        // "Galaxy" is the other phone's alias: a service that took the folder from the query would
        // miss the files written under Pixel.
        q.addQueryItem(u"alias"_s, u"Galaxy"_s); // shown only: the folder follows the pairing
        for (const auto& [key, value] : query)
            q.addQueryItem(key, value);
        QHash<QByteArray, QByteArray> headers;
        // Without a token the header is missing altogether, which is not the same as sending an
        // empty one.
        if (token)
            headers.insert("x-vellmora-token", token->toUtf8());
        return client().get("/api/vellmora/v1/" + QByteArray(route) + '?' + q.toString(QUrl::FullyEncoded).toUtf8(),
                            headers);
    }
};

} // namespace

TEST_F(RestoreServiceTest, OnlyAPairedPhoneWithItsOwnTokenIsServed)
{
    // The third case sends a token that is valid, but for another fingerprint: the two must belong
    // together.
    const struct {
        const char* name;
        QString fingerprint;
        std::optional<QString> token;
    } cases[] = {
        {"no token", PHONE_A, std::nullopt},
        {"wrong token", PHONE_A, u"guess"_s},
        {"another phone's token", PHONE_B, TOKEN_A},
        {"unknown phone", u"FFFF"_s, TOKEN_A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* route : {"restore-index", "list", "download"}) {
            // a.txt was never written, so a 403 instead of a 404 shows that the pairing is checked
            // before the file is looked up.
            const auto r = get(route, {{u"path"_s, u"a.txt"_s}}, c.fingerprint, c.token);
            EXPECT_EQ(r.status, 403) << route;
            // The text is the same for the four causes, so the answer does not tell which part was
            // wrong.
            EXPECT_EQ(json(r)["vellmoraMessage"], "Questo telefono non è abbinato.") << route;
        }
    }
}

TEST_F(RestoreServiceTest, RestoreIndexIsGzipWithItsExactLength)
{
    writeFile(phoneFolder() + u"/Photos/a.jpg"_s, "12345");
    writeFile(phoneFolder() + u"/Photos/b.jpg.part"_s, "1");
    writeFile(phoneFolder() + u"/App/x/1/app.json"_s, "{}");
    // One JSON object on a line. It gives a.jpg an original path under DCIM although it is stored
    // in Photos, so the answer below shows that the index was read.
    writeFile(phoneFolder() + u"/.vellmora-indice.jsonl"_s,
              R"({"f":"Photos/a.jpg","p":"/storage/emulated/0/DCIM/a.jpg","s":5,"m":"2025-03-04T20:07:00.000Z"})"
              "\n");
    // A file of the other paired phone, which must not turn up in Pixel's index.
    writeFile(phoneFolder(u"Galaxy"_s) + u"/other.txt"_s, "not mine");
    const auto r = get("restore-index");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.value("content-encoding"), "gzip");
    EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");
    // The length is that of the compressed bytes. The client leaves the body packed, which is why
    // the test unpacks it itself.
    EXPECT_EQ(r.headers.value("content-length").toLongLong(), r.body.size());
    EXPECT_EQ(gunzip(r.body),
              R"({"files":[{"stored":"Photos/a.jpg","original":"/storage/emulated/0/DCIM/a.jpg","size":5,)"
              R"("modified":"2025-03-04T20:07:00.000Z"}]})");
}

TEST_F(RestoreServiceTest, ListAnswersFilesVersionsAndApps)
{
    writeFile(phoneFolder() + u"/Docs/a.txt"_s, "12");
    writeFile(phoneFolder() + u"/Docs/sub/b.txt"_s, "123");
    writeFile(phoneFolder() + u"/Windows/w.txt"_s, "w");
    writeFile(phoneFolder() + u"/Backup WhatsApp/WhatsApp/2024-03-07 21.05/Databases/m.crypt15"_s, "1234");
    writeFile(phoneFolder() + u"/App/org.a/3/app.json"_s,
              R"({"package":"org.a","label":"A","versionName":"3","versionCode":3,"apks":["a.apk"]})");
    writeFile(phoneFolder() + u"/App/org.a/3/a.apk"_s, "apk!");

    // "." and empty segments are dropped, so "./Docs//" means "Docs".
    const Json files = json(get("list", {{u"path"_s, u"./Docs//"_s}}));
    ASSERT_EQ(files["files"].size(), 2u) << files.dump();
    EXPECT_EQ(files["files"][1]["path"], "Docs/sub/b.txt");
    // ".." does not climb: "../../Windows" ends up as the phone folder's own Windows.
    EXPECT_EQ(json(get("list", {{u"path"_s, u"../../Windows"_s}}))["files"][0]["path"], "Windows/w.txt");
    const Json versions = json(get("list", {{u"path"_s, u"Backup WhatsApp/WhatsApp"_s}, {u"mode"_s, u"versions"_s}}));
    EXPECT_EQ(
        versions.dump(),
        R"({"versions":[{"label":"WhatsApp","stamp":"2024-03-07 21.05","when":"2024-03-07T21:05:00.000","bytes":4}]})");
    const Json apps = json(get("list", {{u"mode"_s, u"apps"_s}}));
    ASSERT_EQ(apps["apps"].size(), 1u);
    // app.json names just "a.apk"; the answer gives the path from the phone folder, the form that
    // download takes.
    EXPECT_EQ(apps["apps"][0]["apks"][0], "App/org.a/3/a.apk");
    // A missing folder gets status 200 and the answer with three empty lists, whatever the mode.
    // The path counts for apps too: org.a exists, but not under "nowhere".
    for (const char* mode : {"files", "versions", "apps"}) {
        const auto missing = get("list", {{u"path"_s, u"nowhere"_s}, {u"mode"_s, QString::fromLatin1(mode)}});
        EXPECT_EQ(missing.status, 200);
        EXPECT_EQ(missing.body, R"({"versions":[],"files":[],"apps":[]})") << mode;
    }
}

TEST_F(RestoreServiceTest, DownloadStreamsFromAValidOffset)
{
    // Byte i holds the value i, so a body shows by its first byte where it began.
    QByteArray content(100, Qt::Uninitialized);
    for (int i = 0; i < 100; ++i)
        content[i] = char(i);
    writeFile(phoneFolder() + u"/Docs/f.bin"_s, content);
    // An offset counts only when it lies above 0 and below the size. Of the 100 bytes, 99 leaves
    // the last one, while 100, 1000, "-5" and "abc" give the whole file.
    const struct {
        QString offset;
        qint64 from;
    } cases[] = {{u"0"_s, 0}, {u"-5"_s, 0}, {u"abc"_s, 0}, {u"100"_s, 0}, {u"1000"_s, 0}, {u"10"_s, 10}, {u"99"_s, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset.toStdString());
        // The backslash is taken as a folder separator, so this finds Docs/f.bin.
        const auto r = get("download", {{u"path"_s, u"Docs\\f.bin"_s}, {u"offset"_s, c.offset}});
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers.value("content-type"), "application/octet-stream");
        EXPECT_EQ(r.body, content.mid(c.from));
        // The header is there only when bytes were skipped, so the phone can tell whether it must
        // append or start over.
        EXPECT_EQ(r.headers.value("x-vellmora-offset"), c.from > 0 ? QByteArray::number(c.from) : QByteArray());
    }
    const auto missing = get("download", {{u"path"_s, u"Docs/none.bin"_s}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"message":"File non trovato"})");
}

TEST_F(RestoreServiceTest, HostilePathsNeverLeaveThePhoneFolder)
{
    // Files of the same name lie outside the phone folder with "secret" and inside it with "mine",
    // so the body tells which one a path reached.
    writeFile(m_dir.path() + u"/secret.txt"_s, "secret");
    writeFile(backupRoot() + u"/secret.txt"_s, "secret");
    QFile::link(m_dir.path() + u"/secret.txt"_s, phoneFolder() + u"/link.txt"_s);
    writeFile(phoneFolder() + u"/secret.txt"_s, "mine");
    // The length 15 (10 + 1 + 4 characters) keeps the embedded null character, at which the text
    // would otherwise end. The last two are too long on purpose: one as a single name, one in
    // depth.
    const QString paths[] = {
        u"../secret.txt"_s,
        u"../../secret.txt"_s,
        u"..\\..\\secret.txt"_s,
        m_dir.path() + u"/secret.txt"_s,
        u"link.txt"_s,
        QString::fromUtf16(u"secret.txt\u0000.jpg", 15),
        u"%2e%2e/secret.txt"_s,
        u""_s,
        u"."_s,
        QString(400, u'x'),
        u"a/"_s.repeated(300),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.left(60).toStdString());
        const auto r = get("download", {{u"path"_s, path}});
        // 200 is allowed too, as "../secret.txt" may resolve to the phone's own file; what counts
        // is that the outer content is not sent.
        EXPECT_TRUE(r.status == 200 || r.status == 404) << r.status;
        EXPECT_NE(r.body, "secret");
        const auto listing = get("list", {{u"path"_s, path}});
        EXPECT_EQ(listing.status, 200);
        // The closing quote is part of the search: the phone's own "secret.txt" may be listed, a
        // value ending in "secret" may not.
        EXPECT_FALSE(listing.body.contains("secret\"")) << listing.body.toStdString();
    }
}

TEST_F(RestoreServiceTest, LinkedFoldersAreNeitherListedNorServed)
{
    // A data folder with secrets beside the store, and links to it planted inside the phone folder.
    const QString data = m_dir.path() + u"/data"_s;
    // The files outside carry the word "secret", so one search in an answer is enough to spot
    // their content.
    writeFile(data + u"/settings.json"_s, R"({"token":"secret"})");
    writeFile(data + u"/key.pem"_s, "PRIVATE KEY secret");
    writeFile(data + u"/App/org.x/1/app.json"_s,
              R"({"package":"secret","label":"secret","versionCode":1,"apks":["a.apk"]})");
    writeFile(data + u"/App/org.x/1/a.apk"_s, "secret");
    writeFile(phoneFolder() + u"/Docs/mine.txt"_s, "mine");
    ASSERT_TRUE(QFile::link(data, phoneFolder() + u"/ldir"_s));
    ASSERT_TRUE(QFile::link(data, phoneFolder() + u"/Docs/inner"_s));
    // App is linked by itself because apps mode looks in that folder, which "ldir" would not
    // cover.
    ASSERT_TRUE(QFile::link(data + u"/App"_s, phoneFolder() + u"/App"_s));

    const struct {
        const char* name;
        QString path;
    } downloads[] = {
        {"through a top-level link", u"ldir/settings.json"_s},
        {"through a nested link", u"Docs/inner/key.pem"_s},
        {"an app through a linked App folder", u"App/org.x/1/a.apk"_s},
    };
    for (const auto& c : downloads) {
        SCOPED_TRACE(c.name);
        const auto r = get("download", {{u"path"_s, c.path}});
        // A path through a link is answered like a file that does not exist.
        EXPECT_EQ(r.status, 404);
        EXPECT_FALSE(r.body.contains("secret"));
    }
    // An empty path stands for the phone folder itself, where the walk meets the links as children
    // and not as its starting point.
    const struct {
        const char* name;
        QString path, mode;
    } listings[] = {
        {"files of a linked folder", u"ldir"_s, u"files"_s},
        {"files of a folder holding a link", u"Docs"_s, u"files"_s},
        {"files of the phone folder", u""_s, u"files"_s},
        {"versions of a linked folder", u"ldir"_s, u"versions"_s},
        {"versions of the phone folder", u""_s, u"versions"_s},
        {"apps of a linked App folder", u""_s, u"apps"_s},
    };
    for (const auto& c : listings) {
        SCOPED_TRACE(c.name);
        const auto r = get("list", {{u"path"_s, c.path}, {u"mode"_s, c.mode}});
        EXPECT_EQ(r.status, 200);
        // A list of files shows names and not content, so the two file names are searched for as
        // well.
        EXPECT_FALSE(r.body.contains("secret") || r.body.contains("settings.json") || r.body.contains("key.pem"))
            << r.body.toStdString();
    }
    // The checks above would also pass with empty answers. The real file beside the link must
    // still be listed.
    EXPECT_TRUE(json(get("list", {{u"path"_s, u"Docs"_s}})).dump().find("Docs/mine.txt") != std::string::npos);
    const QByteArray index = gunzip(get("restore-index").body);
    EXPECT_FALSE(index.contains("settings.json") || index.contains("key.pem")) << index.toStdString();
    EXPECT_TRUE(index.contains("Docs/mine.txt"));
}

TEST_F(RestoreServiceTest, APhoneFolderThatIsALinkIsNotWalked)
{
    const QString data = m_dir.path() + u"/data"_s;
    writeFile(data + u"/settings.json"_s, R"({"token":"secret"})");
    // The folder has to go first, as QFile::link() does not replace an existing name.
    QDir(phoneFolder()).removeRecursively();
    QDir().mkpath(backupRoot());
    ASSERT_TRUE(QFile::link(data, phoneFolder()));
    // The phone is still paired, so it is not refused: its linked folder just counts as empty, and
    // a download from it finds nothing.
    EXPECT_EQ(gunzip(get("restore-index").body), R"({"files":[]})");
    EXPECT_EQ(get("list").body, R"({"versions":[],"files":[],"apps":[]})");
    EXPECT_EQ(get("download", {{u"path"_s, u"settings.json"_s}}).status, 404);
}
