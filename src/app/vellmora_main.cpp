// The PC program. For now it always runs without a window (--headless): start-up, the
// single-instance probe, the device identity and the HTTPS receiver, until Ctrl+C or
// SIGTERM. The desktop window and the home controller plug in here later.
#include "core/async.h"
#include "core/errors.h"
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/log.h"
#include "core/osinfo.h"
#include "core/singleinstance.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "platform/stopsignals.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Core::Identity::DeviceInfo;
using Core::Transfer::Receiver;

namespace {

constexpr int EXIT_START_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The port to serve: --port N or VELLMORA_PORT (test overrides), else the protocol's port.
std::optional<int> chosenPort(const QStringList& args)
{
    QString text = qEnvironmentVariable("VELLMORA_PORT");
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--port"_s && i + 1 < args.size())
            text = args[++i];
        else if (args[i].startsWith(u"--port="_s))
            text = args[i].mid(7);
    }
    if (text.isEmpty())
        return DeviceInfo::DEFAULT_PORT;
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

QString deviceModel()
{
    QString os = Core::osName();
    if (!os.isEmpty())
        os[0] = os[0].toUpper();
    return os;
}

// Without the settings store everything that needs a paired phone is refused.
Core::Transfer::ReceiverCallbacks headlessCallbacks()
{
    Core::Transfer::ReceiverCallbacks c;
    c.authorize = [](const DeviceInfo&, const std::optional<QString>&) { return false; };
    c.destination = []() -> QCoro::Task<QString> { throw Core::FileSystemError(u"nessuna cartella di ricezione"_s, {}); };
    c.backupDestination = []() -> QCoro::Task<QString> { throw Core::FileSystemError(u"nessuna cartella dei backup"_s, {}); };
    c.onActivity = [](const Core::Transfer::BackupActivity&) {};
    c.configFor = [](const QString&, const std::optional<QString>&, const QUrlQuery&) { return std::optional<Core::Json>(); };
    c.onStatus = [](const QString& message) { Core::Log::i(message); };
    c.onNote = [](const QString& alias, const QString& text) { Core::Log::i(u"Nota da %1: %2"_s.arg(alias, text)); };
    c.onPair = [](Core::Json, QString) -> QCoro::Task<std::optional<Core::Json>> { co_return std::nullopt; };
    c.onReceived = [](const Core::Transfer::ReceivedFile&) {};
    c.onShow = [] { Core::Log::i(u"Richiesta di mostrare la finestra: nessuna finestra in modalità senza finestra"_s); };
    c.onReceiving = [](const QString&, const QString&) {};
    c.restoreFolderFor = [](QString, std::optional<QString>, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    return c;
}

class HeadlessProgram {
public:
    explicit HeadlessProgram(int port) : m_port(port) {}

    QCoro::Task<> start()
    {
        if (co_await Core::showExistingInstance(m_port)) {
            Core::Log::i(u"Vellmora+ era già aperto: mostro la finestra esistente"_s);
            QCoreApplication::exit(0);
            co_return;
        }
        QString failure;
        try {
            const auto identity = co_await Core::Identity::Identity::loadOrCreate();
            DeviceInfo info;
            info.alias = QSysInfo::machineHostName();
            info.version = u"2.1"_s;
            info.deviceModel = deviceModel();
            info.deviceType = u"desktop"_s;
            info.fingerprint = identity.fingerprint();
            info.port = m_port;
            m_receiver = std::make_unique<Receiver>(info, identity, headlessCallbacks());
            m_receiver->start(m_port);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isNull()) {
            Core::Log::e(u"Avvio non riuscito"_s, failure);
            m_receiver.reset();
            QCoreApplication::exit(EXIT_START_FAILED);
        }
    }

    void stop()
    {
        Core::Log::i(u"Arresto richiesto: chiudo il ricevitore"_s);
        m_receiver.reset();
        QCoreApplication::quit();
    }

private:
    int m_port;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Vellmora+"_s);
    Core::Log::init();
    Core::loadLanguage();

    const auto port = chosenPort(app.arguments());
    if (!port) {
        Core::Log::e(u"Porta non valida: usare --port N con N tra 1 e 65535"_s);
        return EXIT_BAD_ARGUMENTS;
    }
    // Without --headless the window is not built yet: the program runs headless anyway.
    HeadlessProgram program(*port);
    Platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &Platform::StopSignals::stopRequested, &app, [&program] { program.stop(); });
    QTimer::singleShot(0, &app, [&program] { Core::runDetached(program.start(), u"Avvio"_s); });
    const int code = app.exec();
    Core::Log::flush();
    return code;
}
