#include "phone/batchbody.h"

#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "phone/backupfolder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Phone::ScanItem;

namespace {

// The body as a tree of JSON values, the way the PC's parser and older phones see it.
QByteArray asTree(const Core::Identity::DeviceInfo& me, const QString& token, const QString& root,
                  const QList<ScanItem>& items, qsizetype start, qsizetype end)
{
    Json files = Json::object();
    for (qsizetype i = start; i < end; ++i) {
        const ScanItem& item = items[i];
        const std::string key = "f" + std::to_string(i - start);
        Json metadata{{"modified", Core::toStd(Core::utcIsoText(item.modified))}};
        if (!root.isEmpty() && item.original == root + u'/' + item.relPath)
            metadata["original"] = Core::toStd(QString::fromLatin1(Phone::SHARED_STORAGE) + u'/' + item.relPath);
        files[key] = Json{{"id", key},
                          {"fileName", Core::toStd(item.relPath)},
                          {"size", item.size},
                          {"fileType", "application/octet-stream"},
                          {"metadata", metadata}};
    }
    return Core::dumpJson(Json{{"info", me.toJson()},
                               {"vellmora", {{"mode", "backup"}, {"token", Core::toStd(token)}}},
                               {"files", std::move(files)}});
}

TEST(BatchBody, WritesTheSameBytesAsTheJsonTree)
{
    Core::Identity::DeviceInfo me;
    me.alias = u"Pixel \"di\" Anna\\è"_s;
    me.fingerprint = u"ABCDEF"_s;
    const QString root = u"/sd/storage"_s;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1715000000123, Qt::UTC);
    const QString lone = QString(QChar(0xD800)) + u"x"_s;
    const QList<ScanItem> items{
        {root + u"/DCIM/a.jpg"_s, u"DCIM/a.jpg"_s, 12, when},
        {root + u"/DCIM/\"q\"\\b.jpg"_s, u"DCIM/\"q\"\\b.jpg"_s, 0, when},
        {root + u"/Music/caffè ☕ 𝄞.mp3"_s, u"Music/caffè ☕ 𝄞.mp3"_s, 5'000'000'000LL, when},
        {root + u"/x/tab\there\nnew\x01\x1f\x7f.txt"_s, u"x/tab\there\nnew\x01\x1f\x7f.txt"_s, 3, QDateTime()},
        {root + u"/"_s + lone, lone, 1, when},
        {u"/data/app/WhatsApp/msgstore.db"_s, u"WhatsApp/msgstore.db"_s, 7, when}, // not below the root
        {root + u"x/DCIM/a.jpg"_s, u"DCIM/a.jpg"_s, 1, when},                      // a root's look-alike
        {root + u"/DCIM/a.jpg"_s, u"CIM/a.jpg"_s, 1, when},
    };
    const Phone::BatchBody body(me, u"tok\"en"_s, root);
    for (const auto& [start, end] : {std::pair<qsizetype, qsizetype>{0, items.size()}, {3, 6}, {2, 2}})
        EXPECT_EQ(body.write(items, start, end), asTree(me, u"tok\"en"_s, root, items, start, end))
            << start << "-" << end;
    // Without a storage root no file says where it was.
    const Phone::BatchBody rootless(me, u"t"_s, QString());
    EXPECT_EQ(rootless.write(items, 0, items.size()), asTree(me, u"t"_s, QString(), items, 0, items.size()));
}

} // namespace
