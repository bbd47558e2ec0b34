// Reading one chat of many messages from a plain msgstore.db: the cost of WaArchive::messages
// when the viewer opens a big chat. Makes the store with the sqlite3 program when it is missing.
//
//     wa_messages_bench STORE [MESSAGES]   (prints messages=… best_s=… median_s=…)
#include "pc/whatsapp/waarchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One group chat with 50 senders, some known by name, every tenth message with a file.
QString storeSql(qint64 count)
{
    // Only %1 is filled in by arg; the other percent signs are SQL remainders. Message 7 is from
    // the owner and has no sender; message 10 comes from jid 12 (2 + 10 % 50), has type 1 and gets
    // a media row. Times start 59, 62 and 59 seconds apart, so they still rise with the id. The
    // first row of each recursion is unfiltered, so a count of 0 still makes one message.
    return uR"(
CREATE TABLE jid (_id INTEGER PRIMARY KEY, user TEXT, server TEXT, agent INTEGER, type INTEGER, raw_string TEXT);
CREATE TABLE chat (_id INTEGER PRIMARY KEY, jid_row_id INTEGER, hidden INTEGER, subject TEXT, archived INTEGER,
                   sort_timestamp INTEGER);
CREATE TABLE message (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, from_me INTEGER, key_id TEXT,
                      sender_jid_row_id INTEGER, status INTEGER, timestamp INTEGER, received_timestamp INTEGER,
                      message_type INTEGER, text_data TEXT, starred INTEGER);
CREATE TABLE message_media (message_row_id INTEGER PRIMARY KEY, chat_row_id INTEGER, file_path TEXT,
                            file_size INTEGER, mime_type TEXT);
INSERT INTO jid (_id, user, server, raw_string) VALUES (1, '120363000000000001', 'g.us', '120363000000000001@g.us');
WITH RECURSIVE s(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM s WHERE i < 51)
INSERT INTO jid (_id, user, server, raw_string)
SELECT i, '3933300' || (10000 + i), 's.whatsapp.net', '3933300' || (10000 + i) || '@s.whatsapp.net' FROM s;
INSERT INTO chat (_id, jid_row_id, subject) VALUES (1, 1, 'Gruppo grande');
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1)
INSERT INTO message (_id, chat_row_id, from_me, sender_jid_row_id, timestamp, message_type, text_data)
SELECT i, 1, i % 7 = 0, CASE WHEN i % 7 = 0 THEN NULL ELSE 2 + i % 50 END,
       1700000000000 + i * 60000 - (i % 3) * 1000, CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END,
       'messaggio numero ' || i || ' con un po'' di testo' FROM s;
INSERT INTO message_media (message_row_id, chat_row_id, file_path)
SELECT _id, 1, 'Media/WhatsApp Images/IMG-' || _id || '.jpg' FROM message WHERE _id % 10 = 0;
)"_s.arg(count);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: wa_messages_bench STORE [MESSAGES]\n");
        return 2;
    }
    const QString store = args.at(1);
    // The count matters only when the store is made; an existing store is read as it is, and the
    // printed number is what was really read.
    const qint64 count = args.size() == 3 ? args.at(2).toLongLong() : 200'000;
    if (!QFile::exists(store)) {
        QProcess sqlite;
        // With -bail the program stops at the first SQL error instead of going on with the next
        // statement.
        sqlite.start(u"sqlite3"_s, {u"-bail"_s, store});
        sqlite.write(storeSql(count).toUtf8());
        // sqlite3 reads its statements until end of input, so without this it would keep waiting
        // and the ten-minute limit below would expire.
        sqlite.closeWriteChannel();
        if (!sqlite.waitForFinished(600'000) || sqlite.exitCode() != 0) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(store));
            return 1;
        }
    }
    // A few known senders, looked up by the last digits as the phone book's names are.
    Pc::WhatsApp::WaArchive::Names names;
    // Takes rows 2, 7, 12 up to 47, ten of the 50 senders. The number is built as in the SQL: i =
    // 7 gives 393330010007, the user of jid 7.
    for (int i = 2; i < 51; i += 5)
        names.insert(Pc::WhatsApp::WaArchive::_key(u"3933300"_s + QString::number(10000 + i)), u"Persona %1"_s.arg(i));
    auto archive = Pc::WhatsApp::WaArchive::open(store, names);
    // The made store has a single chat; in another store this is the first one listed.
    const qint64 chat = archive.chats().value(0).id;

    constexpr int RUNS = 5;
    std::vector<double> seconds;
    qsizetype read = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Only this call is timed; opening the archive and finding the chat are done once, before
        // the runs.
        read = archive.messages(chat).size();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    // Sorting puts the best time first and the median at index 2 of the five.
    std::sort(seconds.begin(), seconds.end());
    std::printf("messages=%lld best_s=%.3f median_s=%.3f\n", static_cast<long long>(read), seconds.front(),
                seconds[RUNS / 2]);
    return 0;
}
