#pragma once
// An in-process PC for the phone tests: the project's real Receiver on 127.0.0.1 with a
// throwaway identity, a temporary backup root and one paired phone, which may also ask for
// the restore of its backup. It counts the cancel requests and answers the configuration
// route with what the test sets (schedule, request, stopped); it can refuse prepare-upload
// and upload with a chosen status, and keep the requests of chosen routes waiting.
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/jsonutil.h"
#include "core/transfer/receiver.h"

#include <QList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>

class TestPc {
public:
    static inline const QString TOKEN = QStringLiteral("paired-token");

    // phoneFingerprint: the phone allowed to back up with TOKEN.
    explicit TestPc(QString phoneFingerprint);
    ~TestPc();

    // The PC's descriptor with the loopback address it is reached at.
    Core::Identity::DeviceInfo info() const;
    QString backupRoot() const { return m_dir.path() + QStringLiteral("/backup"); }
    QString phoneFolder(const QString& alias) const { return backupRoot() + u'/' + alias; }
    Core::Transfer::Receiver& receiver() { return *m_receiver; }

    // The "vellmora" query value of every cancel ("" when absent).
    const QStringList& cancels() const { return m_cancels; }
    Core::Json& configAnswer() { return m_config; }
    // Status that every upload answers before reaching the receiver (0: pass through).
    int uploadStatus = 0;
    Core::Json uploadBody = Core::Json::object(); // the body of that answer
    int prepareStatus = 0;
    int prepareStatusFrom = 0; // the first prepare-upload (counted from 0) that prepareStatus answers
    int prepares = 0;          // prepare-upload requests received
    int uploads = 0;           // upload requests received

    // While held, every request of the route is counted and waits for the release.
    void hold(Core::Transfer::Receiver::Route route) { m_held.insert(route); }
    void release();
    int heldRequests() const { return m_heldCount; }

    static Core::Identity::Identity& identity();

private:
    // Installs the route's handler behind the wait of a held route.
    void setHandler(Core::Transfer::Receiver::Route route, Core::Transfer::Receiver::RouteHandler handler);
    QCoro::Task<> serve(Core::Transfer::Receiver::Route route, Core::Transfer::Receiver::RouteHandler handler,
                        Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);
    QCoro::Task<> answerInfo(Core::Http::HttpResponse& response);

    struct Ports;

    QTemporaryDir m_dir;
    QString m_phone;
    std::shared_ptr<Ports> m_ports; // outlives the receiver
    std::unique_ptr<Core::Transfer::Receiver> m_receiver;
    QStringList m_cancels;
    Core::Json m_config = Core::Json::object();
    std::set<Core::Transfer::Receiver::Route> m_held;
    int m_heldCount = 0; // requests waiting now, or that waited
    int m_waiting = 0;
    QTimer m_released; // its timeout is the release
};
