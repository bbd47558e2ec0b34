/*
 * Checks the logic behind the WhatsApp viewer apart from its widgets: finding and labelling backup
 * versions, filtering chats by query and kind, choosing the chat to show, locating a message's
 * media file and reading messages in a date range. Versions are found on a temporary tree of tiny
 * files, and messages come from a fixture database. The chat tests work on lists in memory, where
 * the matches of a query feed both the shown list and the choice of chat.
 */
#include "pc/screens/whatsappviewermodel.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Screens;
using Pc::WhatsApp::WaChat;
using Pc::WhatsApp::WaMessage;

namespace {

// Creates the parent folders too. The content is one letter, not a database, which is enough
// because versions are recognised by the file being there.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    TestSupport::writeFile(path, "x");
}

} // namespace

// Versions of every phone, newest stamp first (text order); a folder without the message
// database is no version; labels name the phone only when there are two phones or more.
TEST(WhatsAppViewerModel, FindsAndLabelsVersions)
{
    QTemporaryDir root;
    const QDir r(root.path());
    touch(r.filePath(u"Pixel 7/Backup WhatsApp/WhatsApp/2025-03-05 14.30/Databases/msgstore.db.crypt15"_s));
    touch(r.filePath(u"Pixel 7/Backup WhatsApp/WhatsApp Business/2025-03-06 09.05/Databases/msgstore.db.crypt15"_s));
    // Has the newest date but only the contacts database, so it must not appear among the
    // versions.
    touch(r.filePath(u"Pixel 7/Backup WhatsApp/WhatsApp/2025-03-07 10.00/Backups/wa.db.crypt15"_s));
    // The folder name differs from the phone's alias "Galaxy: S": the colon, which Windows does
    // not allow in file names, is an underscore on disk.
    touch(r.filePath(u"Galaxy_ S/Backup WhatsApp/WhatsApp/copia vecchia/Databases/msgstore.db.crypt15"_s));
    touch(r.filePath(u"Senza backup/Messaggi chiamate rubrica/2025-03-05 14.30/rubrica.json"_s));

    // Takes aliases, not folder names. "Senza backup" has a folder without WhatsApp and "Assente"
    // has none at all; both add nothing and cause no failure.
    const auto versions = findVersions(root.path(), {u"Pixel 7"_s, u"Galaxy: S"_s, u"Senza backup"_s, u"Assente"_s});
    struct Expected {
        QString stamp, app, phone, labelOne, labelTwo;
    };
    // Newest first is by text, so "copia vecchia" leads: "c" sorts after the digit "2". A stamp
    // that is not a date is put in the label as it stands.
    const Expected expected[] = {
        {u"copia vecchia"_s, u"WhatsApp"_s, u"Galaxy: S"_s, u"WhatsApp · backup del copia vecchia"_s,
         u"WhatsApp (Galaxy: S) · backup del copia vecchia"_s},
        {u"2025-03-06 09.05"_s, u"WhatsApp Business"_s, u"Pixel 7"_s,
         u"WhatsApp Business · backup del 06/03/2025 alle 09:05"_s,
         u"WhatsApp Business (Pixel 7) · backup del 06/03/2025 alle 09:05"_s},
        {u"2025-03-05 14.30"_s, u"WhatsApp"_s, u"Pixel 7"_s, u"WhatsApp · backup del 05/03/2025 alle 14:30"_s,
         u"WhatsApp (Pixel 7) · backup del 05/03/2025 alle 14:30"_s},
    };
    // Stops on a wrong count, since the loop reads both lists by the same index.
    ASSERT_EQ(versions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& v = versions.at(qsizetype(i));
        EXPECT_EQ(v.stamp, expected[i].stamp);
        EXPECT_EQ(v.app, expected[i].app);
        EXPECT_EQ(v.phone, expected[i].phone);
        EXPECT_TRUE(QFileInfo(v.msgstore()).isFile());
        // The second argument is the number of phones: with 1 the phone is left out of the label,
        // with 2 it is named.
        EXPECT_EQ(versionLabel(v, 1), expected[i].labelOne);
        EXPECT_EQ(versionLabel(v, 2), expected[i].labelTwo);
    }
    EXPECT_TRUE(findVersions(root.path() + u"/manca"_s, {u"Pixel 7"_s}).isEmpty());
}

// "333" finds by number even when the name does not hold it; "33" matches names only.
TEST(WhatsAppViewerModel, NameQueryMatchesNamesAndNumbers)
{
    const WaChat anna{1, u"393331234567@s.whatsapp.net"_s, u"Anna Rossi"_s, {}, 3, false};
    const WaChat group{2, u"120363000000000001@g.us"_s, u"Calcetto 33"_s, {}, 3, true};
    struct Case {
        QString query;
        bool anna, group;
    };
    // The query is trimmed and its case ignored, and a blank one matches nothing. Three digits are
    // enough to search numbers, two are not: "33" is in Anna's number yet finds only "Calcetto
    // 33". Signs and spaces are dropped before comparing, so "+39 333" becomes 39333 and is found
    // in 393331234567.
    const Case cases[] = {
        {u"333"_s, true, false},   {u"33"_s, false, true},       {u"  ANNA "_s, true, false},
        {u""_s, false, false},     {u"   "_s, false, false},     {u"+39 333"_s, true, false},
        {u"12036"_s, false, true}, {u"calcetto"_s, false, true}, {u"444"_s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(nameMatches(anna, c.query), c.anna);
        EXPECT_EQ(nameMatches(group, c.query), c.group);
    }
}

// The list keeps the query's matches and the kind; after a search the selected chat stays
// when it matches, else the first match is shown.
TEST(WhatsAppViewerModel, FiltersTheListAndPicksTheChatToShow)
{
    const QList<WaChat> chats{{1, u"1@s.whatsapp.net"_s, u"Anna"_s, {}, 1, false},
                              {2, u"2@g.us"_s, u"Anna e amici"_s, {}, 1, true},
                              {3, u"3@s.whatsapp.net"_s, u"Bruno"_s, {}, 1, false}};
    // Reduces a list to its ids in order, so the comparisons below check the sequence as well as
    // the content.
    auto ids = [](const QList<WaChat>& list) {
        QList<qint64> out;
        for (const auto& c : list)
            out.append(c.id);
        return out;
    };
    const auto anna = matchingChats(chats, u"anna"_s);
    // A blank query gives no value at all, which means no filter; a query that finds nothing gives
    // an empty set of matches. The functions below treat the two differently.
    EXPECT_FALSE(matchingChats(chats, u" "_s));
    EXPECT_EQ(ids(shownChats(chats, std::nullopt, ChatKind::All)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(shownChats(chats, anna, ChatKind::All)), (QList<qint64>{1, 2}));
    // Query and kind apply together: "anna" leaves 1 and 2, and People then drops 2, which is a
    // group.
    EXPECT_EQ(ids(shownChats(chats, anna, ChatKind::People)), (QList<qint64>{1}));
    EXPECT_EQ(ids(shownChats(chats, std::nullopt, ChatKind::Groups)), (QList<qint64>{2}));
    EXPECT_EQ(groupCount(chats), 1);

    EXPECT_EQ(chatToShow(chats, anna, 3), 1);
    EXPECT_EQ(chatToShow(chats, anna, 2), 2);
    EXPECT_EQ(chatToShow(chats, anna, std::nullopt), 1);
    EXPECT_EQ(chatToShow(chats, std::nullopt, 3), 3);
    // A search without matches offers nothing to move to, so the open chat stays.
    EXPECT_EQ(chatToShow(chats, matchingChats(chats, u"zeta"_s), 3), 3);
}

// The copy of the app's media folder in the phone folder, with the platform's separator;
// a path from the database that would climb out of it gives nothing.
TEST(WhatsAppViewerModel, MediaFileLiesInThePhonesMediaFolder)
{
    // Nothing is created under this folder: the path is worked out from the names alone, and a
    // result does not mean that the file exists.
    const QString root = QDir::cleanPath(QDir::tempPath() + u"/store"_s);
    const WaVersion wa{u"Pixel: 7"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s, {}};
    const WaVersion business{u"Pixel: 7"_s, u"WhatsApp Business"_s, u"2025-03-05 14.30"_s, {}};
    auto media = [](std::optional<QString> path) {
        WaMessage m;
        m.media = std::move(path);
        return m;
    };
    auto native = [&root](const QString& relative) { return QDir::toNativeSeparators(root + u'/' + relative); };
    struct Case {
        WaVersion version;
        std::optional<QString> media;
        std::optional<QString> file;
    };
    // The two apps differ in both package folder and app folder. In "Media/../../escape.jpg" the
    // first ".." only cancels Media and the second leaves the app's folder, so counting on the
    // harmless start would not do. Backslashes are treated as separators on each platform, since
    // the same path must not pass on one and fail on another. An empty path counts as no media.
    const Case cases[] = {
        {wa, u"Media/WhatsApp Images/IMG-1.jpg"_s,
         native(u"Pixel_ 7/Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/IMG-1.jpg"_s)},
        {business, u"Media/a.opus"_s,
         native(u"Pixel_ 7/Android/media/com.whatsapp.w4b/WhatsApp Business/Media/a.opus"_s)},
        {wa, std::nullopt, std::nullopt},
        {wa, u""_s, std::nullopt},
        {wa, u"../../../../secret.txt"_s, std::nullopt},
        {wa, u"Media/../../escape.jpg"_s, std::nullopt},
        {wa, u"/etc/passwd"_s, std::nullopt},
        {wa, u"Media\\..\\..\\escape.jpg"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media.value_or(u"(none)"_s).toStdString());
        // Compares optionals, so a refused path must give no value, not an empty text.
        EXPECT_EQ(mediaFile(root, c.version, media(c.media)), c.file);
    }
}

// A range reads its end day whole and nothing of the day after.
TEST(WhatsAppViewerModel, ChatMessagesIncludeTheRangesEndDay)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(u"msgstore.db"_s);
    WaFixtures::makeMsgstore(db);
    auto archive = Pc::WhatsApp::WaArchive::open(db, {});
    archive.chats();
    auto texts = [&archive](const std::optional<Pc::Messages::DateRange>& range) {
        QStringList out;
        for (const auto& m : chatMessages(archive, 10, range))
            out.append(m.text);
        return out;
    };
    const QDate day5(2025, 3, 5);
    // With the same day at both ends, midnight shows that the start is included and noon that the
    // end is not cut at 00:00. Messages come oldest first.
    EXPECT_EQ(texts(Pc::Messages::DateRange{day5, day5}), (QStringList{u"mezzanotte"_s, u"mezzogiorno"_s}));
    EXPECT_EQ(texts(Pc::Messages::DateRange{day5.addDays(-1), day5}),
              (QStringList{u"ieri sera"_s, u"mezzanotte"_s, u"mezzogiorno"_s}));
    // Without a range the fourth message appears too; it lies outside 4 and 5 March, so both
    // ranges above leave it out.
    EXPECT_EQ(texts(std::nullopt).size(), 4);
}
