/*
 * Runs a Receiver inside the test process and answers its questions about pairing, folders and
 * configuration from what the test has set. A request on one of the routes set here passes first
 * through serve(), which may hold it, then through its handler, where a refusal chosen by the test
 * can replace the receiver's own upload code. The handlers and ports work on the state of the
 * TestPc itself, so the destructor has to see them finish before the members go.
 */
#include "tests/phone/testpc.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/pairingroutes.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/restoreservice.h"
#include "core/transfer/uploadsessions.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::Receiver;

namespace {

QCoro::Task<std::optional<Core::Identity::Identity>> makeIdentity(QString folder)
{
    Core::Identity::Identity made = co_await Core::Identity::Identity::loadOrCreateIn(folder);
    co_return made;
}

QCoro::Task<> refuse(Core::Http::HttpResponse& response, int status, Json body = Json::object())
{
    Receiver::json(response, status, body);
    co_return;
}

} // namespace

struct TestPc::Ports final : Core::Transfer::PeerPort,
                             Core::Transfer::QuickSendPort,
                             Core::Transfer::BackupPort,
                             Core::Transfer::PairingPort,
                             Core::Transfer::RestorePort {
    using Token = Core::Transfer::PairedPeers::Token;
    explicit Ports(TestPc& pc) : pc(pc) {}

    // Fingerprint and token must both match; the pairing, configuration and restore answers share
    // this one check.
    bool paired(const QString& fingerprint, const Token& token) const
    {
        return fingerprint == pc.m_phone && token == TOKEN;
    }
    bool isPaired(const Core::Identity::DeviceInfo& peer, const Token& token) const override
    {
        return paired(peer.fingerprint, token);
    }
    std::optional<QString> pairedAlias(const QString&) const override { return std::nullopt; }
    void noteReceived(const QString&, const QString&) override {}
    QCoro::Task<QString> receiveFolder() override { co_return pc.backupRoot(); }
    void receiving(const QString&, const QString&) override {}
    void received(const Core::Transfer::ReceivedFile&) override {}
    void receiveFailed(const QString&) override {}
    QCoro::Task<QString> backupFolder() override { co_return pc.backupRoot(); }
    void activityChanged(const Core::Transfer::BackupActivity&) override {}
    void storeRefused(const QString&) override {}
    bool windowless() const override { return false; }
    QCoro::Task<std::optional<Json>> pair(Json, QString, QString) override { co_return std::nullopt; }
    std::optional<Json> configFor(const QString& fingerprint, const Token& token, const QUrlQuery&) override
    {
        if (!paired(fingerprint, token))
            return std::nullopt;
        // The answer is a copy, so the `stopped` worked out here does not get into the test's
        // m_config. A stop from either the receiver or the test is enough to make it true.
        Json answer = pc.m_config;
        answer["stopped"] = pc.m_receiver->stoppedByPc(fingerprint) || Core::jsonBool(pc.m_config, "stopped");
        return answer;
    }
    // The paired phone restores from the folder of the alias it backs up under.
    QCoro::Task<std::optional<QString>> restoreFolderFor(QString fingerprint, Token token, QString alias) override
    {
        if (!paired(fingerprint, token))
            co_return std::nullopt;
        co_return pc.phoneFolder(alias);
    }

    TestPc& pc;
};

Core::Identity::Identity& TestPc::identity()
{
    // One identity serves every TestPc in the process. `dir` comes first because statics are
    // destroyed in reverse order, which keeps the folder until after the identity has gone.
    static QTemporaryDir dir;
    static Core::Identity::Identity id = *QCoro::waitFor(makeIdentity(dir.path()));
    return id;
}

TestPc::TestPc(QString phoneFingerprint) : m_phone(std::move(phoneFingerprint))
{
    QDir().mkpath(backupRoot());
    Core::Identity::DeviceInfo info;
    info.alias = u"PC di prova"_s;
    info.version = u"2.1"_s;
    info.deviceModel = u"Linux"_s;
    info.fingerprint = identity().fingerprint();
    // The descriptor names the port served, as the PC's does.
    info.port = TestSupport::freePort();
    m_ports = std::make_shared<Ports>(*this);
    // One object fills all five slots, and m_ports has to keep it alive for as long as the
    // receiver runs.
    Core::Transfer::ReceiverPorts groups{*m_ports, *m_ports, m_ports.get(), m_ports.get(), m_ports.get()};
    groups.indexStore = std::make_shared<Core::Transfer::BackupIndexStore>();
    m_receiver = std::make_unique<Receiver>(info, identity(), std::move(groups));
    // Refusals chosen by the test, answered before the real routes see the request.
    setHandler(Receiver::Route::PrepareUpload, [this](auto& q, auto& r) -> QCoro::Task<> {
        // Numbers start at 0: with prepareStatusFrom = 1 the first request is number 0 and goes
        // through, the second is number 1 and is refused. A held request gets its number only
        // after the release.
        const int number = prepares++;
        if (prepareStatus && number >= prepareStatusFrom)
            return refuse(r, prepareStatus);
        return m_receiver->uploads().prepareUpload(q, r);
    });
    setHandler(Receiver::Route::Upload, [this](auto& q, auto& r) -> QCoro::Task<> {
        ++uploads;
        if (uploadStatus)
            return refuse(r, uploadStatus, uploadBody);
        return m_receiver->uploads().upload(q, r);
    });
    setHandler(Receiver::Route::Cancel, [this](auto& q, auto& r) -> QCoro::Task<> {
        m_cancels << q.queryValue(u"vellmora"_s);
        return m_receiver->uploads().cancel(q, r);
    });
    setHandler(Receiver::Route::Info, [this](auto&, auto& r) { return answerInfo(r); });
    m_released.setSingleShot(true);
    // Started last, so that no request can arrive before the handlers are in place.
    m_receiver->start(info.port);
}

void TestPc::setHandler(Receiver::Route route, Receiver::RouteHandler handler)
{
    m_receiver->setRouteHandler(route, [this, route, handler](auto& q, auto& r) { return serve(route, handler, q, r); });
}

// `handler` is taken by value: the coroutine keeps its own copy while the request waits.
QCoro::Task<> TestPc::serve(Receiver::Route route, Receiver::RouteHandler handler, Core::Http::HttpRequest& request,
                            Core::Http::HttpResponse& response)
{
    if (m_held.contains(route)) {
        // m_heldCount only grows and tells a test how many requests were held; m_waiting falls
        // again after the release, and the destructor waits for it to reach 0.
        ++m_heldCount;
        ++m_waiting;
        // One timeout wakes every waiting request, whatever its route.
        co_await qCoro(&m_released, &QTimer::timeout);
        --m_waiting;
    }
    co_await handler(request, response);
}

QCoro::Task<> TestPc::answerInfo(Core::Http::HttpResponse& response)
{
    Receiver::json(response, 200, m_receiver->info().toJson());
    co_return;
}

void TestPc::release()
{
    m_held.clear();
    // The timer fires from the event loop, not inside this call, so waiting requests go on only
    // once the loop runs. With m_held already cleared, requests that arrive meanwhile go straight
    // through.
    m_released.start(0);
}

TestPc::~TestPc()
{
    // Every handler ends before the receiver goes: a released one still uses it, and past
    // the hold it may be suspended inside the receiver's upload sessions.
    release();
    TestSupport::waitUntil([this] { return m_waiting == 0; }, std::chrono::seconds(10));
    // A destructor cannot use the fatal assertions, which return from the function, so a timeout
    // here is only recorded as a failure.
    if (!QCoro::waitFor(m_receiver->stopAndWait(std::chrono::seconds(30))))
        ADD_FAILURE() << "a request of the test PC was still running when it closed";
}

Core::Identity::DeviceInfo TestPc::info() const
{
    Core::Identity::DeviceInfo pc = m_receiver->info();
    pc.address = u"127.0.0.1"_s;
    pc.port = m_receiver->port();
    return pc;
}
