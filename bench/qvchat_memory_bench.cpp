// Peak memory of a protected chat export and open for a very long chat. Each step runs in
// a child process of its own, so that each figure is that step's alone:
//   qvchat_memory_bench [MESSAGES] [--list]
// prints "export_peak_rss_kib", "open_peak_rss_kib", "view_peak_rss_kib" (the file opened
// into the protected viewer's chat thread, offscreen, and searched through), the file's size
// and the times, the best of three runs (the target: under 150 MB each for a million
// messages). The
// chat is generated message by message; with --list it is first held whole in a list, as
// the command-line export holds what it read from the backup.
#include "peakrss.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatwriter.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/qvchatscreens/storedmessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

namespace {

const QString PASSWORD = u"Gatto#Blu-2024"_s;

// A family group: eight senders, texts of varied length, some on several lines.
QvchatMessage message(qint64 i)
{
    static const QString senders[] = {u"+39 333 1111111"_s, u"+39 333 2222222"_s, u"+39 347 3333333"_s,
                                      u"+39 320 4444444"_s, u"+39 328 5555555"_s, u"+39 339 6666666"_s,
                                      u"+39 349 7777777"_s, u"+39 366 8888888"_s};
    static const QDateTime start(QDate(2019, 1, 1), QTime(8, 0));
    QString text = u"Messaggio %1: ci vediamo domenica dalla nonna?"_s.arg(i);
    if (i % 5 == 0)
        text += u"\nPorto io il dolce, voi pensate al vino."_s;
    const bool fromMe = i % 9 == 0;
    return {i,           fromMe, start.addSecs(97 * i), text, 0, fromMe ? std::nullopt : std::optional(senders[i % 8]),
            std::nullopt};
}

const QvchatChat CHAT{1, u"120363000000000000@g.us"_s, u"Famiglia"_s, std::nullopt, 0, true};

int exportStep(const QString& out, qint64 count, bool asList)
{
    if (asList) {
        QList<QvchatMessage> messages;
        messages.reserve(count);
        for (qint64 i = 1; i <= count; ++i)
            messages.append(message(i));
        writeQvchat(CHAT, messages, {}, {}, PASSWORD, u"Pixel 8"_s, out);
    } else {
        const MessageSource source = [count](const MessageVisitor& visit) {
            for (qint64 i = 1; i <= count; ++i)
                visit(message(i));
        };
        writeQvchat(CHAT, source, {}, {}, PASSWORD, u"Pixel 8"_s, out);
    }
    std::printf("%ld\n", peakRssKib());
    return 0;
}

int openStep(const QString& file, const QString& outDir)
{
    const QvchatContent c = readQvchat(file, PASSWORD, outDir);
    std::printf("%ld %lld\n", peakRssKib(), static_cast<long long>(c.messages.size()));
    return 0;
}

// The chat as the protected viewer shows it: its thread on screen, then a search that reads
// every message.
int viewStep(const QString& file, const QString& outDir)
{
    const QvchatContent c = readQvchat(file, PASSWORD, outDir);
    Pc::Ui::ChatThread thread(Pc::Ui::threadMessagesOf(c.messages), c.group,
                              [](const Pc::WhatsApp::WaMessage&) { return std::optional<QString>(); });
    thread.resize(900, 700);
    thread.show();
    QCoreApplication::processEvents();
    thread.searchField()->setText(u"dolce"_s);
    QCoreApplication::processEvents();
    std::printf("%ld %lld\n", peakRssKib(), static_cast<long long>(thread.results().size()));
    return 0;
}

QByteArray child(const QStringList& args, double& seconds)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "step %s failed\n", qPrintable(args.value(0)));
        std::exit(1);
    }
    seconds = t.nsecsElapsed() / 1e9;
    return p.readAllStandardOutput().trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--view-step") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        return viewStep(args.value(2), args.value(3));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == u"--export-step"_s)
        return exportStep(args.value(2), args.value(3).toLongLong(), args.value(4) == u"--list"_s);
    if (args.value(1) == u"--open-step"_s)
        return openStep(args.value(2), args.value(3));

    const qint64 count = args.size() > 1 && !args[1].startsWith(u"--"_s) ? args[1].toLongLong() : 1'000'000;
    const bool asList = args.contains(u"--list"_s);
    // Best of three runs: the machine's other work only ever adds to a figure.
    constexpr int RUNS = 3;
    long exportKib = 0;
    long openKib = 0;
    long viewKib = 0;
    double viewSeconds = 0;
    double exportSeconds = 0;
    double openSeconds = 0;
    qint64 fileBytes = 0;
    for (int run = 0; run < RUNS; ++run) {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"chat.qvchat"_s);
        double exportS = 0;
        double openS = 0;
        const long exported = child({u"--export-step"_s, file, QString::number(count), asList ? u"--list"_s : QString()},
                                    exportS)
                                  .toLong();
        const QList<QByteArray> opened = child({u"--open-step"_s, file, dir.filePath(u"open"_s)}, openS).split(' ');
        if (opened.value(1).toLongLong() != count) {
            std::fprintf(stderr, "opened %s messages of %lld\n", opened.value(1).constData(),
                         static_cast<long long>(count));
            return 1;
        }
        double viewS = 0;
        const QList<QByteArray> viewed = child({u"--view-step"_s, file, dir.filePath(u"view"_s)}, viewS).split(' ');
        // Every fifth message holds the searched word.
        if (viewed.value(1).toLongLong() != count / 5) {
            std::fprintf(stderr, "the search found %s messages of %lld\n", viewed.value(1).constData(),
                         static_cast<long long>(count / 5));
            return 1;
        }
        const long viewedKib = viewed.value(0).toLong();
        viewKib = run == 0 ? viewedKib : std::min(viewKib, viewedKib);
        viewSeconds = run == 0 ? viewS : std::min(viewSeconds, viewS);
        const long openedKib = opened.value(0).toLong();
        exportKib = run == 0 ? exported : std::min(exportKib, exported);
        openKib = run == 0 ? openedKib : std::min(openKib, openedKib);
        exportSeconds = run == 0 ? exportS : std::min(exportSeconds, exportS);
        openSeconds = run == 0 ? openS : std::min(openSeconds, openS);
        fileBytes = QFileInfo(file).size();
    }
    std::printf("messages %lld%s\nruns %d (best of each)\nfile_bytes %lld\nexport_peak_rss_kib %ld\nexport_s %.2f\n"
                "open_peak_rss_kib %ld\nopen_s %.2f\nview_peak_rss_kib %ld\nview_s %.2f\n",
                static_cast<long long>(count), asList ? " (held as a list)" : "", RUNS,
                static_cast<long long>(fileBytes), exportKib, exportSeconds, openKib, openSeconds, viewKib,
                viewSeconds);
    return 0;
}
