// The messages viewer on a large copy, offscreen: a phone's copy of SMS, calls and contacts
// is generated in a temporary folder, then the viewer opens it and searches it, best of
// RUNS rounds. Printed: the time until the first list shows, the time of a four-digit
// search, the process's peak memory, and each time against a reference measured in the
// same run (parsing the three files; one lower-cased containment pass over the texts).
//   messages_viewer_bench [SMS=100000] [CALLS=20000] [CONTACTS=5000]
#include "core/jsonutil.h"
#include "core/transfer/backupstore.h"
#include "pc/messages/messagesexport.h"
#include "pc/ui/messagesviewer/messagesview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using Core::Json;

namespace {

constexpr int RUNS = 3;

// Gives one person's number in three spellings, chosen by variant. Person 1 has the digits
// 3400007919, written "+39 340 0007919", "3400007919" or "340 000 7919", so entries of one person
// agree only once spaces and prefix are ignored.
QString number(int person, int variant)
{
    // The sum stays between 400000000 and 499999998, so there are always ten digits. Below 2000
    // people the product is at most 15830081 and the remainder leaves it unchanged, which keeps
    // the numbers distinct. The int product holds up to person 271181.
    const QString digits = u"3%1"_s.arg(400000000 + person * 7919 % 99999999, 9, 10, QChar(u'0'));
    switch (variant % 3) {
    case 0: return u"+39 "_s + digits.left(3) + u' ' + digits.mid(3);
    case 1: return digits;
    default: return digits.left(3) + u' ' + digits.mid(3, 3) + u' ' + digits.mid(6);
    }
}

// Writes a JSON list one item at a time, so that the generator's memory stays small.
template <typename Make>
void writeList(const QString& path, int count, Make make)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("[");
    for (int i = 0; i < count; ++i) {
        // The separator goes before each item but the first, so no comma trails and a count of 0
        // still writes the valid list "[]".
        if (i)
            f.write(",\n");
        // Each item is built, written and dropped before the next one is made.
        f.write(Core::dumpJson(make(i)));
    }
    f.write("]");
}

QString generateCopy(const QString& root, int sms, int calls, int contacts)
{
    // The first folder under root is the phone's alias and has to equal the one main passes in
    // inputs.phones.
    const QString folder = root + u"/Pixel 8/"_s + QString::fromUtf8(Pc::Messages::COPIES_FOLDER)
                           + u"/2025-03-05 21.00"_s;
    QDir().mkpath(folder);
    const qint64 start = QDateTime(QDate(2023, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    const int people = 2000;
    writeList(folder + u"/sms.json"_s, sms, [&](int i) {
        // 31 shares no factor with 2000, so each block of 2000 messages visits each person once: i
        // = 1 gives person 31, i = 65 gives 15. The same person returns 2000 messages later, where
        // i % 3 differs, so a conversation mixes spellings of one number.
        const int person = (i * 31) % people;
        // Persons divisible by 5 get an empty name here, although the calls and contacts name
        // them, so part of the messages carry just a number.
        return Json{{"address", Core::toStd(number(person, i))},
                    {"name", person % 5 ? Core::toStd(u"Persona %1"_s.arg(person)) : ""},
                    {"body",
                     Core::toStd(
                         u"Messaggio %1: ci vediamo domani alle %2, porto i documenti che mi hai chiesto."_s.arg(i).arg(
                             i % 24))},
                    {"date", start + qint64(i) * 60'000},
                    {"dir", i % 2 ? "out" : "in"}};
    });
    const char* types[] = {"in", "out", "missed", "rejected", "blocked"};
    writeList(folder + u"/chiamate.json"_s, calls, [&](int i) {
        // 17 is also coprime with 2000, so the calls spread over the same people in a different
        // order.
        const int person = (i * 17) % people;
        return Json{{"number", Core::toStd(number(person, i))},
                    {"name", Core::toStd(u"Persona %1"_s.arg(person))},
                    {"type", types[i % 5]},
                    {"date", start + qint64(i) * 300'000},
                    {"duration", i % 400}};
    });
    // Here i is the person itself: the first 2000 contacts are the people of the messages and
    // calls, and the others appear in neither. Both phones of a contact are the same number in two
    // spellings.
    writeList(folder + u"/rubrica.json"_s, contacts, [&](int i) {
        return Json{{"name", Core::toStd(u"Persona %1"_s.arg(i))},
                    {"phones", {Core::toStd(number(i, 0)), Core::toStd(number(i, 1))}},
                    {"emails", {Core::toStd(u"persona%1@example.org"_s.arg(i))}},
                    {"sources", {{{"type", "com.google"}}, {{"type", i % 2 ? "com.whatsapp" : "com.whatsapp.w4b"}}}}};
    });
    return folder;
}

// Returns true once the view is idle, false if it is still busy after two minutes. An idle view is
// not waited for, since settled might not come again and the loop would then run until the
// timeout.
bool waitSettled(Pc::Ui::MessagesView& view)
{
    if (view.busy()) {
        QEventLoop loop;
        QObject::connect(&view, &Pc::Ui::MessagesView::settled, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when the loop is
        // destroyed does nothing.
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !view.busy();
}

double cpuMs()
{
    // This clock adds up the CPU time of all threads in the process, so work done in parallel can
    // make it exceed the wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long peakKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   123456 kB" is cut after the colon, trimmed and split at the space,
    // which gives 123456.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : u"?"_s;
}

// Reading from disk is timed together with parsing; the parsed values are dropped at once.
double parseReference(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    for (const char* name : {"sms.json", "chiamate.json", "rubrica.json"}) {
        QFile f(folder + u'/' + QString::fromLatin1(name));
        if (!f.open(QIODevice::ReadOnly) || !Core::parseJson(f.readAll()))
            qFatal("cannot parse %s", name);
    }
    return t.nsecsElapsed() / 1e6;
}

// Only the texts are lower-cased, so query must already be in lower case. Contacts are not
// scanned.
double scanReference(const Pc::Messages::MessagesCopy& copy, const QString& query)
{
    QElapsedTimer t;
    t.start();
    int hits = 0;
    for (const auto& s : copy.sms)
        hits += (s.name + u' ' + s.address + u' ' + s.body).toLower().contains(query);
    for (const auto& c : copy.calls)
        hits += (c.name + u' ' + c.number).toLower().contains(query);
    const double ms = t.nsecsElapsed() / 1e6;
    // Goes to standard error, which keeps the figures on standard output apart from it.
    std::fprintf(stderr, "(reference hits %d)\n", hits);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int sms = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 20'000;
    const int contacts = argc > 3 ? std::atoi(argv[3]) : 5'000;
    QTemporaryDir root;
    const QString folder = generateCopy(root.path(), sms, calls, contacts);
    // The peak never falls, so the viewer's later figure can't be below this one; it is printed
    // beside it to show how much the generator explains.
    const long generatorKiB = peakKiB();

    double bestOpen = 1e18;
    double bestOpenCpu = 1e18;
    double bestSearch = 1e18;
    for (int run = 0; run < RUNS; ++run) {
        Pc::Ui::MessagesView::Inputs inputs;
        inputs.backupRoot = root.path();
        inputs.phones = {u"Pixel 8"_s};
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        // Each round builds a new view, destroyed at the end of the round, so no round starts with
        // lists or search texts held by an earlier view.
        Pc::Ui::MessagesView view(inputs);
        view.resize(1180, 780);
        view.show();
        if (!waitSettled(view))
            qFatal("the copy did not open");
        QCoreApplication::processEvents(); // the first paint of the list
        bestOpen = std::min(bestOpen, t.nsecsElapsed() / 1e6);
        // The two minimums are taken separately, so the best CPU time may come from another round
        // than the best wall time.
        bestOpenCpu = std::min(bestOpenCpu, cpuMs() - cpu0);
        // The search texts are prepared after the first lists; a user types later than that.
        QElapsedTimer preparing;
        preparing.start();
        // This wait lies outside both measured times, as t restarts after it. If the texts are not
        // ready after two minutes, the search is measured anyway.
        while (!view.searchReady() && preparing.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);

        // The field is looked up by object name; if the view renames it, findChild returns null
        // and the next use fails.
        auto* search = view.findChild<QLineEdit*>(u"search"_s);
        t.restart();
        search->setText(u"4567"_s);
        // This relies on the view being busy by the time setText returns; if it turned busy later,
        // the wait would end at once and the time would be too short.
        if (!waitSettled(view))
            qFatal("the search did not end");
        QCoreApplication::processEvents();
        bestSearch = std::min(bestSearch, t.nsecsElapsed() / 1e6);
    }
    // Read before the references below, which load the whole copy again and could raise the peak.
    const long peak = peakKiB();
    const double parseMs = parseReference(folder);
    {
        // Where the first list's time goes, on this thread.
        QElapsedTimer t;
        t.start();
        // Each stage works on the result of the one before and has its own time, because t
        // restarts in between.
        const auto copy = Pc::Messages::openCopy(folder);
        const double readMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const auto index = Pc::Messages::SearchIndex::of(copy);
        const double indexMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const Pc::Messages::Search all{QString()};
        const auto conversations = Pc::Messages::smsConversations(copy.sms, index.sms, all, std::nullopt);
        const double filterMs = t.nsecsElapsed() / 1e6;
        std::printf("  of which: reading %.1f ms, search texts %.1f ms, conversations %.1f ms (%lld)\n", readMs,
                    indexMs, filterMs, qlonglong(conversations.size()));
    }
    // The copy is opened as an argument, before scanReference starts its clock, so only the scan
    // is timed.
    const double scanMs = scanReference(Pc::Messages::openCopy(folder), u"4567"_s);

    std::printf("copy: %d SMS, %d calls, %d contacts; best of %d; load average %s\n", sms, calls, contacts, RUNS,
                qPrintable(loadAverage()));
    // The factor is the viewer's best time over the reference: 500 ms against 250 ms of parsing
    // prints 2.00x.
    std::printf("first list shown: %8.1f ms  (target 1000 ms)  %.2fx parsing the three files (%.1f ms); CPU %.1f ms\n",
                bestOpen, bestOpen / parseMs, parseMs, bestOpenCpu);
    std::printf("four-digit search: %7.1f ms  (target 200 ms)   %.2fx one containment pass (%.1f ms)\n", bestSearch,
                bestSearch / scanMs, scanMs);
    std::printf("peak memory:      %8.1f MB  (target 250 MB; the generator alone %.1f MB; before the references)\n",
                peak / 1024.0, generatorKiB / 1024.0);
    return 0;
}
