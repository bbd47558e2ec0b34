// The stored bytes of a protected chat are pinned: a file written today from a chat with
// every kind of text the JSON escaping has to handle must stay byte-for-byte the same
// however the writer builds "chat.json", and the reader must give that chat back.
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatwriter.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

namespace {

const QString PASSWORD = u"Gatto#Blu-2024"_s;

QList<QvchatMessage> trickyMessages()
{
    const QDateTime t(QDate(2023, 12, 31), QTime(23, 59, 59, 7));
    const QString lone = QString(QChar(0xd800)) + u"x"_s; // an unpaired surrogate
    return {
        {1, false, t, u"riga uno\nriga due\r\nriga tre\rfine\tcol tab   e spazi"_s, 0, u"+39 333 1234567"_s,
         std::nullopt},
        {-5, true, t.addMSecs(1), u"virgolette \" e barra \\ e / e </script>"_s, 7, std::nullopt, u"IMG-1.jpg"_s},
        {std::numeric_limits<qint64>::max(), false, t.addDays(1),
         QString::fromUtf8("caff\xc3\xa8 \xf0\x9f\x98\x80 \xe2\x80\xae"), -1, u"Zì Ugo"_s, std::nullopt},
        {4, false, t.addSecs(3600), QString(QChar(1)) + QChar(0x1f) + QChar(0x7f) + QChar(0) + u"ctl"_s, 2, u""_s,
         std::nullopt},
        {5, true, t.addSecs(7200), QString(), 15, std::nullopt, std::nullopt},
        {6, true, t.addSecs(7201), lone, 0, lone, std::nullopt},
    };
}

// Long enough for "chat.json" to pass the writer's buffer several times; all within one
// winter day so that the local times do not depend on the zone's daylight saving rules.
QList<QvchatMessage> manyMessages()
{
    QList<QvchatMessage> out;
    for (int i = 1; i <= 12000; ++i)
        out.append({i, i % 3 == 0, QDateTime(QDate(2024, 1, 10), QTime(0, 0).addSecs(7 * i)),
                    u"messaggio numero "_s + QString::number(i), i % 4,
                    i % 3 == 0 ? std::nullopt : std::optional(u"Ugo"_s), std::nullopt});
    return out;
}

struct GoldenCase {
    const char* label;
    QvchatChat chat;
    std::optional<QString> phone;
    int messages; // how many of trickyMessages(), or -1 for a long generated chat
    const char* sha256;
};

} // namespace

TEST(QvchatGolden, FilesKeepTheirBytes)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(u"IMG-1.jpg"_s);
    TestSupport::writeFile(photo, "jpeg bytes");
    const QvchatChat group{9, u"1203630@g.us"_s, u"Famiglia \"Rossi\" ❤"_s, std::nullopt, 6, true};
    const GoldenCase cases[] = {
        {"tricky texts", group, u"Pixel 8"_s, 6, "dc77171de08df0f46f3d6d7cc4a1e631bf1f028275653ad3889a08e7a3d29919"},
        {"no phone, no messages", QvchatTestData::chat(), std::nullopt, 0,
         "c4df0c8c87bd750c54f8d72fc9d4e56cb4dd4f96b20917b0dd0d5d68536c3bf5"},
        {"many messages", QvchatTestData::chat(), u"Galaxy"_s, -1,
         "a01dd544fc9410828d518f1e1b2f110e19264ca1049af569e554f5bde258dbdb"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QList<QvchatMessage> messages = c.messages < 0 ? manyMessages() : trickyMessages().first(c.messages);
        const MediaFor mediaFor = [&](const QvchatMessage& m) -> std::optional<QString> {
            return m.media ? std::optional<QString>(dir.filePath(*m.media)) : std::nullopt;
        };
        const QString out = dir.filePath(u"golden.qvchat"_s);
        writeQvchat(c.chat, messages, takeMedia(messages, mediaFor), {}, PASSWORD, c.phone, out,
                    QvchatTestData::fastSecrets());
        const QByteArray bytes = TestSupport::readFile(out);
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(), c.sha256);

        const QvchatContent back = readQvchat(out, PASSWORD, dir.filePath(u"open"_s));
        EXPECT_EQ(back.name, c.chat.name);
        EXPECT_EQ(back.group, c.chat.group);
        EXPECT_EQ(back.phone, c.phone);
        ASSERT_EQ(back.messages.size(), messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QvchatMessage& a = messages[i];
            const QvchatMessage& b = back.messages[i];
            EXPECT_EQ(b.id, a.id);
            EXPECT_EQ(b.fromMe, a.fromMe);
            EXPECT_EQ(b.date, a.date);
            // An unpaired surrogate cannot be stored as UTF-8; it comes back replaced.
            if (!a.text.contains(QChar(0xd800))) {
                EXPECT_EQ(b.text, a.text);
            }
            EXPECT_EQ(b.type, a.type);
            EXPECT_EQ(b.sender.has_value(), a.sender.has_value());
            EXPECT_EQ(b.media.has_value(), a.media.has_value());
            EXPECT_EQ(back.media.contains(a.id), a.media.has_value());
        }
    }
}
