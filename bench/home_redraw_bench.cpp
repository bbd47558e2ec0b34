// The window's share of a backup's activity notices: feeds N notices (one per file, as
// the receiver reports them) through the home controller, first without a window and
// then with the home screen shown offscreen on a section, and prints the difference per
// notice in wall and CPU time; then the cost of building the section's page afresh, which
// a window that rebuilt its page on every notice paid per notice.
//   home_redraw_bench [NOTICES=20000] [SECTION=backup|home|whatsapp]
#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "core/records/paireddevice.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/homenavigation.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/pchome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

// One notice per file of a backup of `notices` small files, each followed by the events
// it caused, as the event loop runs them between two uploads; then half a second of idle
// loop so that a deferred redraw is counted too.
Cost feed(Pc::HomeController& controller, int notices)
{
    BackupActivity a;
    a.alias = u"Pixel 8"_s;
    a.state = BackupState::Running;
    a.totalFiles = notices;
    a.totalBytes = qint64(notices) * 40'000;
    a.speed = 2'000'000;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < notices; ++i) {
        a.filesSaved = i + 1;
        a.bytesReceived = a.bytesSaved = qint64(i + 1) * 40'000;
        a.currentFile = u"DCIM/Camera/IMG_%1.jpg"_s.arg(i, 6, 10, QLatin1Char('0'));
        a.updated = QDateTime::currentDateTime();
        controller.onActivity(a);
        QCoreApplication::processEvents();
    }
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return {wall.nsecsElapsed() / 1e9 - idle.nsecsElapsed() / 1e9, cpuSeconds() - cpu0};
}

std::unique_ptr<Pc::HomeController> startController(QTemporaryDir& data)
{
    qputenv("VELLMORA_DATA_DIR", data.path().toUtf8());
    Core::resetAppDataDirForTests();
    const Core::Json settings = {{"backupFolder", Core::toStd(data.filePath(u"backup"_s))},
                                 {"receiveFolder", Core::toStd(data.filePath(u"ricevuti"_s))}};
    QFile file(data.filePath(u"settings.json"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(Core::dumpJson(settings)) < 0)
        return nullptr;
    file.close();
    Pc::HomeOptions options;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    options.port = probe.serverPort();
    probe.close();
    options.discoveryOnLoopbackForTests = true;
    auto controller = std::make_unique<Pc::HomeController>(options);
    QCoro::waitFor(controller->start());
    Core::Records::PairedDevice phone;
    phone.alias = u"Pixel 8"_s;
    phone.fingerprint = u"AA"_s;
    phone.token = u"token-AA"_s;
    controller->phones().recordForTests().pairedPhones.append(phone);
    controller->onPhonesChanged();
    return controller;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Core::setLanguage(u"it"_s);
    const int notices = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const QString sectionName = argc > 2 ? QString::fromLocal8Bit(argv[2]) : u"backup"_s;
    const Pc::Screens::Section section = sectionName == u"home"_s       ? Pc::Screens::Section::Home
                                         : sectionName == u"whatsapp"_s ? Pc::Screens::Section::WhatsApp
                                                                        : Pc::Screens::Section::Backup;
    QTemporaryDir bare;
    QTemporaryDir shown;
    auto alone = startController(bare);
    if (!alone || alone->errorMessage()) {
        std::fprintf(stderr, "the controller did not start\n");
        return 1;
    }
    const Cost base = feed(*alone, notices);
    alone.reset();

    auto controller = startController(shown);
    if (!controller || controller->errorMessage()) {
        std::fprintf(stderr, "the controller did not start\n");
        return 1;
    }
    auto home = std::make_unique<Pc::Ui::PcHome>(*controller, [](bool) {});
    home->resize(1120, 820);
    home->show();
    QCoro::waitFor(home->navigation().goTo(section));
    QCoreApplication::processEvents();
    const Cost withWindow = feed(*controller, notices);

    // Page builds: away to the other section and back, each building the page afresh.
    constexpr int BUILDS = 40;
    const Pc::Screens::Section other = section == Pc::Screens::Section::Home ? Pc::Screens::Section::QuickSend
                                                                             : Pc::Screens::Section::Home;
    QElapsedTimer building;
    building.start();
    for (int i = 0; i < BUILDS; ++i) {
        QCoro::waitFor(home->navigation().goTo(i % 2 == 0 ? other : section));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double buildMs = building.nsecsElapsed() / 1e6 / BUILDS;

    const double wallUs = (withWindow.wall - base.wall) / notices * 1e6;
    const double cpuUs = (withWindow.cpu - base.cpu) / notices * 1e6;
    std::printf("notices %d, section %s\n", notices, qPrintable(sectionName));
    std::printf("controller alone: %.3f s wall, %.3f s cpu\n", base.wall, base.cpu);
    std::printf("with the window:  %.3f s wall, %.3f s cpu\n", withWindow.wall, withWindow.cpu);
    std::printf("window per notice: %.1f us wall, %.1f us cpu\n", wallUs, cpuUs);
    std::printf("one page built afresh: %.2f ms wall\n", buildMs);
    return 0;
}
