// Quick send's memory: the PC's home controller sends a small and a large file (sparse, so
// that only the transfer costs) to `vellmora-phone serve` on loopback, and prints for each
// the growth of this process's peak resident memory during the send and the rate. Files
// are streamed from disk, so the growth ratio should stay near 1 while the size ratio is 16
// or more.
//   quicksend_memory_bench [LARGE_MIB=1024]   (vellmora-phone is taken from beside this program)
#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QCoro/QCoroTask>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MIB = 1024 * 1024;
constexpr qint64 SMALL_MIB = 64;

// Port 0 makes the system pick a free port. The probe is closed when it goes out of scope, which
// leaves the port open for the caller to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
qint64 statusKib(const QByteArray& key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Matching the colon too keeps a key from matching a longer name that begins with it.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// On Linux, writing 5 to clear_refs sets VmHWM back to the current resident size. Without it the
// second send would inherit the peak of the first. If the file can't be opened, the old peak
// stays.
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Run {
    qint64 growthKib;
    double seconds;
};

// Growth is the peak during the send minus the resident size just before it: 60000 KiB before and
// a peak of 62000 give 2000. The order matters: the file is made first, then the peak is reset,
// then the baseline is read.
Run sendOnce(Pc::HomeController& controller, const QString& path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Growing an empty file writes no data blocks on file systems with sparse files; the gap reads
    // back as zeros.
    file.resize(bytes);
    file.close();
    resetPeak();
    const qint64 before = statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(controller.quickSend().send({path}));
    const Run run{statusKib("VmHWM") - before, double(clock.nsecsElapsed()) / 1e9};
    // A failed send is reported on standard error, but its figures are still returned and printed.
    if (controller.errorMessage())
        std::fprintf(stderr, "send failed: %s\n", qPrintable(*controller.errorMessage()));
    // Frees the path, which the next send uses again with another size.
    QFile::remove(path);
    return run;
}

// The output is collected across reads, because the text may arrive in pieces. It gives up after
// 120 waits of at most a second each.
bool waitForLine(QProcess& process, const QByteArray& text)
{
    QByteArray out;
    for (int i = 0; i < 120 && !out.contains(text); ++i) {
        process.waitForReadyRead(1000);
        out += process.readAllStandardOutput();
    }
    return out.contains(text);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 largeMib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const QString phoneProgram = QCoreApplication::applicationDirPath() + u"/vellmora-phone"_s;
    QTemporaryDir work;
    qputenv("VELLMORA_DATA_DIR", work.filePath(u"pc"_s).toUtf8());
    Core::resetAppDataDirForTests();
    QDir().mkpath(work.filePath(u"pc"_s));
    QFile settings(work.filePath(u"pc/settings.json"_s));
    settings.open(QIODevice::WriteOnly);
    // The settings are written before the controller is constructed, so they are in place when it
    // starts.
    settings.write(Core::dumpJson({{"backupFolder", Core::toStd(work.filePath(u"backup"_s))}, {"autostart", false}}));
    settings.close();

    Pc::HomeOptions options;
    options.port = freePort();
    options.discoveryOnLoopbackForTests = true;
    // Finds a UDP port for discovery the way freePort does for TCP: bind to 0, note the number,
    // release it.
    QUdpSocket udp;
    udp.bind(QHostAddress::LocalHost, 0);
    options.discoveryPort = udp.localPort();
    udp.close();
    Pc::HomeController controller(options);
    QCoro::waitFor(controller.start());
    auto link = controller.pairLink();
    if (!link) {
        std::fprintf(stderr, "the controller did not start\n");
        return 1;
    }
    // Replaces the addresses in the link, so the phone program reaches the controller over
    // loopback.
    link->ips = {u"127.0.0.1"_s};
    const QStringList phoneArgs{u"--support"_s, work.filePath(u"phone"_s),
                                u"--storage"_s, work.filePath(u"storage"_s),
                                u"--name"_s,    u"Telefono"_s};
    // The phone speaks Italian, the language of the line waited for below.
    QDir().mkpath(work.filePath(u"phone"_s));
    QFile language(work.filePath(u"phone/language.txt"_s));
    language.open(QIODevice::WriteOnly);
    language.write("it");
    language.close();
    QProcess pairing;
    pairing.start(phoneProgram, phoneArgs + QStringList{u"pair"_s, link->toUri()});
    // The pairing answer reaches the controller through this event loop.
    for (int i = 0; i < 600 && pairing.state() != QProcess::NotRunning; ++i) {
        // Each round serves this process's events and then waits up to 100 ms for the program, so
        // the loop gives up after roughly two minutes at most. Blocking on the program alone would
        // leave its request unanswered.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        pairing.waitForFinished(100);
    }
    // Both checks are needed: the exit code is also 0 for a program that never started, and then
    // the list of paired phones is still empty.
    if (pairing.exitCode() != 0 || controller.settings()->pairedPhones.isEmpty()) {
        std::fprintf(stderr, "pairing failed\n");
        return 1;
    }
    const quint16 phonePort = freePort();
    QProcess phone;
    phone.start(phoneProgram, phoneArgs + QStringList{u"--port"_s, QString::number(phonePort), u"serve"_s});
    if (!waitForLine(phone, "In ascolto")) {
        std::fprintf(stderr, "the phone did not start\n");
        return 1;
    }
    // Describes the phone by hand and passes it to the controller as a device. The fingerprint
    // comes from the pairing record, so the target is the phone just paired.
    Core::Identity::DeviceInfo target;
    target.alias = u"Telefono"_s;
    target.fingerprint = controller.settings()->pairedPhones.first().fingerprint;
    target.deviceType = u"mobile"_s;
    target.address = u"127.0.0.1"_s;
    target.port = phonePort;
    controller.onDevice(target);

    const QString path = work.filePath(u"video.mp4"_s);
    const Run small = sendOnce(controller, path, SMALL_MIB * MIB);
    const Run large = sendOnce(controller, path, largeMib * MIB);
    std::printf("file MiB  peak growth KiB  seconds  MiB/s\n");
    for (const auto& [mib, run] : {std::pair{SMALL_MIB, small}, std::pair{largeMib, large}})
        std::printf("%8lld  %15lld  %7.2f  %5.0f\n", static_cast<long long>(mib), static_cast<long long>(run.growthKib),
                    run.seconds, double(mib) / run.seconds);
    // Growth is raised to at least 1 KiB, which avoids dividing by zero or by a negative value
    // when the peak did not rise: growths of 0 and 500 give 500.00. The default sizes give a size
    // ratio of 1024 / 64 = 16.
    std::printf("size ratio %.0f, peak growth ratio %.2f\n", double(largeMib) / double(SMALL_MIB),
                double(qMax<qint64>(large.growthKib, 1)) / double(qMax<qint64>(small.growthKib, 1)));
    phone.terminate();
    // Gives the phone up to ten seconds to end by itself; a QProcess destroyed while its program
    // runs kills it.
    phone.waitForFinished(10000);
    return 0;
}
