// A receiver for the upload benchmark: one paired phone (fingerprint and token from the
// command line), backups under the given folder, on 127.0.0.1 at the given port (0:
// any). Prints the port in the log line "Ricevitore in ascolto sulla porta N" and runs
// until it is killed.
#include "core/errors.h"
#include "core/http/leaneventloop.h"
#include "core/identity/identity.h"
#include "core/log.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/receiver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;
using Core::Identity::DeviceInfo;
using Core::Transfer::Receiver;

namespace {

// One paired phone, whose backups go under the work folder; nothing is shown.
class BenchPorts final : public Core::Transfer::PeerPort,
                         public Core::Transfer::QuickSendPort,
                         public Core::Transfer::BackupPort {
public:
    BenchPorts(QString folder, QString fingerprint, QString token)
        : m_folder(std::move(folder)), m_fingerprint(std::move(fingerprint)), m_token(std::move(token))
    {}
    // Both values must match: a known fingerprint with another token, or the right token from
    // another device, counts as not paired.
    bool isPaired(const DeviceInfo& peer, const Token& token) const override
    {
        return peer.fingerprint == m_fingerprint && token == m_token;
    }
    // Answers with the same name whatever it is asked about, so it says nothing about pairing;
    // only isPaired compares anything.
    std::optional<QString> pairedAlias(const QString&) const override { return u"Bench"_s; }
    void noteReceived(const QString&, const QString&) override {}
    QCoro::Task<QString> receiveFolder() override { co_return m_folder + u"/received"_s; }
    void receiving(const QString&, const QString&) override {}
    void received(const Core::Transfer::ReceivedFile&) override {}
    void receiveFailed(const QString&) override {}
    QCoro::Task<QString> backupFolder() override { co_return m_folder + u"/backup"_s; }
    void activityChanged(const Core::Transfer::BackupActivity&) override {}
    void storeRefused(const QString&) override {}
    bool windowless() const override { return true; }

private:
    QString m_folder;
    QString m_fingerprint;
    QString m_token;
};

// Brings the receiver up and hands it back through the reference, so that it outlives this
// coroutine and keeps serving under app.exec(). The folder is taken by value because the
// coroutine's frame must own it across the co_await; ports and receiver are references, so the
// caller has to keep both alive.
QCoro::Task<> run(QString folder, int port, BenchPorts& ports, std::unique_ptr<Receiver>& receiver)
{
    const auto identity = co_await Core::Identity::Identity::loadOrCreateIn(folder + u"/identity"_s);
    DeviceInfo info;
    info.alias = u"bench"_s;
    // The descriptor carries the fingerprint of the same identity that the Receiver gets below, so
    // the two agree.
    info.fingerprint = identity.fingerprint();
    // One object fills all three roles, the last one passed as a pointer. The index store has to
    // be set before groups is moved into the Receiver.
    Core::Transfer::ReceiverPorts groups{ports, ports, &ports};
    groups.indexStore = std::make_shared<Core::Transfer::BackupIndexStore>();
    receiver = std::make_unique<Receiver>(info, identity, std::move(groups));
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
    // Set before the log and the receiver start, so that what reads it later finds the work
    // folder: with --folder /tmp/w it is /tmp/w/data.
    qputenv("VELLMORA_DATA_DIR", (folder + u"/data"_s).toUtf8());
    Core::Log::init();
    // Declared before the receiver, hence destroyed after it: the receiver is built on references
    // to this object.
    BenchPorts ports(folder, parser.value(u"fingerprint"_s), parser.value(u"token"_s));
    std::unique_ptr<Receiver> receiver;
    // Stays null on success. The test below is isNull, not isEmpty, so an exception with an empty
    // message still ends in exit code 1.
    QString failure;
    try {
        // Spins an event loop until run finishes and rethrows what it threw. A port that is not a
        // number becomes 0 through toInt, the same as the default.
        QCoro::waitFor(run(folder, parser.value(u"port"_s).toInt(), ports, receiver));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        Core::Log::e(u"Avvio non riuscito"_s, failure);
        return 1;
    }
    return app.exec();
}
