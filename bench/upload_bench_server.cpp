// A receiver for the upload benchmark: one paired phone (fingerprint and token from the
// command line), backups under the given folder, on 127.0.0.1 at the given port (0:
// any). Prints the port in the log line "Ricevitore in ascolto sulla porta N" and runs
// until it is killed.
#include "core/errors.h"
#include "core/http/leaneventloop.h"
#include "core/identity/identity.h"
#include "core/log.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/receiver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;
using Core::Identity::DeviceInfo;
using Core::Transfer::Receiver;

namespace {

QCoro::Task<> run(QString folder, int port, QString fingerprint, QString token, std::unique_ptr<Receiver>& receiver)
{
    const auto identity = co_await Core::Identity::Identity::loadOrCreateIn(folder + u"/identity"_s);
    Core::Transfer::ReceiverCallbacks c;
    c.authorize = [fingerprint, token](const DeviceInfo& peer, const std::optional<QString>& t) {
        return peer.fingerprint == fingerprint && t == token;
    };
    c.pairedAlias = [](const QString&) { return std::optional<QString>(u"Bench"_s); };
    c.destination = [folder]() -> QCoro::Task<QString> { co_return folder + u"/received"_s; };
    c.backupDestination = [folder]() -> QCoro::Task<QString> { co_return folder + u"/backup"_s; };
    c.onActivity = [](const Core::Transfer::BackupActivity&) {};
    c.configFor = [](const QString&, const std::optional<QString>&, const QUrlQuery&) { return std::optional<Core::Json>(); };
    c.onStatus = [](const QString&) {};
    c.onNote = [](const QString&, const QString&) {};
    c.onPair = [](Core::Json, QString, QString) -> QCoro::Task<std::optional<Core::Json>> { co_return std::nullopt; };
    c.onReceived = [](const Core::Transfer::ReceivedFile&) {};
    c.onShow = [] {};
    c.onReceiving = [](const QString&, const QString&) {};
    c.restoreFolderFor = [](QString, std::optional<QString>, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    DeviceInfo info;
    info.alias = u"bench"_s;
    info.fingerprint = identity.fingerprint();
    receiver = std::make_unique<Receiver>(info, identity, std::move(c), std::make_shared<Core::Transfer::BackupIndexStore>());
    receiver->start(port);
}

} // namespace

int main(int argc, char** argv)
{
    Core::Http::preferLeanEventLoop(); // as the headless program does
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"Work folder"_s, u"path"_s});
    parser.addOption({u"port"_s, u"Port"_s, u"n"_s, u"0"_s});
    parser.addOption({u"fingerprint"_s, u"Phone fingerprint"_s, u"hex"_s, u"BENCH"_s});
    parser.addOption({u"token"_s, u"Phone token"_s, u"text"_s, u"bench-token"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    qputenv("VELLMORA_DATA_DIR", (folder + u"/data"_s).toUtf8());
    Core::Log::init();
    std::unique_ptr<Receiver> receiver;
    QString failure;
    try {
        QCoro::waitFor(run(folder, parser.value(u"port"_s).toInt(), parser.value(u"fingerprint"_s),
                           parser.value(u"token"_s), receiver));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        Core::Log::e(u"Avvio non riuscito"_s, failure);
        return 1;
    }
    return app.exec();
}
