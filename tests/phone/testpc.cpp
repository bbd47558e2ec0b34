#include "tests/phone/testpc.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/transfer/backupindexstore.h"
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

Core::Identity::Identity& TestPc::identity()
{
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
    Core::Transfer::ReceiverCallbacks cb;
    cb.authorize = [this](const Core::Identity::DeviceInfo& peer, const std::optional<QString>& token) {
        return peer.fingerprint == m_phone && token == TOKEN;
    };
    const QString root = backupRoot();
    cb.destination = [root]() -> QCoro::Task<QString> { co_return root; };
    cb.backupDestination = [root]() -> QCoro::Task<QString> { co_return root; };
    cb.onActivity = [](const Core::Transfer::BackupActivity&) {};
    cb.configFor = [this](const QString& fingerprint, const std::optional<QString>& token,
                          const QUrlQuery&) -> std::optional<Json> {
        if (fingerprint != m_phone || token != TOKEN)
            return std::nullopt;
        Json answer = m_config;
        answer["stopped"] = m_receiver->stoppedByPc(fingerprint) || Core::jsonBool(m_config, "stopped");
        return answer;
    };
    cb.onStatus = [](const QString&) {};
    cb.onNote = [](const QString&, const QString&) {};
    cb.onPair = [](Json, QString, QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    cb.onReceived = [](const Core::Transfer::ReceivedFile&) {};
    cb.onShow = [] {};
    cb.onReceiving = [](const QString&, const QString&) {};
    // The paired phone restores from the folder of the alias it backs up under.
    cb.restoreFolderFor = [this](QString fingerprint, std::optional<QString> token,
                                 QString alias) -> QCoro::Task<std::optional<QString>> {
        if (fingerprint != m_phone || token != TOKEN)
            co_return std::nullopt;
        co_return phoneFolder(alias);
    };
    m_receiver = std::make_unique<Receiver>(info, identity(), cb, std::make_shared<Core::Transfer::BackupIndexStore>());
    // Refusals chosen by the test, answered before the real routes see the request.
    setHandler(Receiver::Route::PrepareUpload, [this](auto& q, auto& r) -> QCoro::Task<> {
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
    m_receiver->start(info.port);
}

void TestPc::setHandler(Receiver::Route route, Receiver::RouteHandler handler)
{
    m_receiver->setRouteHandler(route, [this, route, handler](auto& q, auto& r) { return serve(route, handler, q, r); });
}

QCoro::Task<> TestPc::serve(Receiver::Route route, Receiver::RouteHandler handler, Core::Http::HttpRequest& request,
                            Core::Http::HttpResponse& response)
{
    if (m_held.contains(route)) {
        ++m_heldCount;
        ++m_waiting;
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
    m_released.start(0);
}

TestPc::~TestPc()
{
    // Every handler ends before the receiver goes: a released one still uses it, and past
    // the hold it may be suspended inside the receiver's upload sessions.
    release();
    TestSupport::waitUntil([this] { return m_waiting == 0; }, std::chrono::seconds(10));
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
