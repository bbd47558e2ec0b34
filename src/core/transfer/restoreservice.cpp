/*
 * Answers the three restore routes from a paired phone's folder. Each handler first asks the port
 * for that folder, and a refusal ends the request with a 403 before any file is touched. The index
 * and listings are then built on a worker from copied values, while the response is written after
 * the wait, back in the handler. The path a phone sends is cleaned first, and the folders on the
 * way must be real ones, not links.
 */
#include "core/transfer/restoreservice.h"

#include "core/errors.h"
#include "core/fspath.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/translations.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/backupstore.h"
#include "core/http/router.h"
#include "core/transfer/restorelisting.h"
#include "core/transfer/savedapp.h"
#include "core/transfer/storepaths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

const QByteArray JSON_TYPE = "application/json; charset=utf-8";
const QByteArray OFFSET_HEADER = "x-vellmora-offset";
const QByteArray TOKEN_HEADER = "x-vellmora-token";

// Both list and download take the phone's path through here, so the raw query text never reaches
// the file system.
QString requestedRelative(const Http::HttpRequest& request)
{
    return StorePaths::safeRelativePath(request.queryValue(u"path"_s));
}

QString pathIn(const QString& phoneFolder, const QString& relative)
{
    // An empty path stands for the phone folder itself.
    return relative.isEmpty() ? phoneFolder : QDir(phoneFolder).filePath(relative);
}

Json appsAnswer(const QString& phoneFolder)
{
    Json apps = Json::array();
    // The apps folder gets its own check, since list has only checked the folder named by the
    // request's path. A link here gives an empty list.
    if (!StorePaths::isRealStoreFolder(phoneFolder, APPS_FOLDER))
        return Json{{"apps", std::move(apps)}};
    for (const SavedApp& app : readSavedApps(phoneFolder))
        apps.push_back(app.toJson());
    return Json{{"apps", std::move(apps)}};
}

} // namespace

RestoreService::RestoreService(RestorePort& port, std::shared_ptr<BackupIndexStore> indexStore)
    : m_port(port), m_indexStore(std::move(indexStore))
{}

void RestoreService::addRoutes(Http::Router& router)
{
    // The handlers hold this, so the service must outlive every request the router still runs.
    router.add("GET", u"/api/vellmora/v1/restore-index"_s, [this](auto& q, auto& r) { return restoreIndex(q, r); });
    router.add("GET", u"/api/vellmora/v1/list"_s, [this](auto& q, auto& r) { return list(q, r); });
    router.add("GET", u"/api/vellmora/v1/download"_s, [this](auto& q, auto& r) { return download(q, r); });
}

QCoro::Task<QString> RestoreService::phoneFolder(const Http::HttpRequest& request)
{
    // Stays unset when the header is missing, so that the port can tell no token from an empty
    // one.
    std::optional<QString> token;
    if (request.hasHeader(TOKEN_HEADER))
        token = QString::fromUtf8(request.header(TOKEN_HEADER));
    const auto folder = co_await m_port.restoreFolderFor(request.queryValue(u"fingerprint"_s), token,
                                                         request.queryValue(u"alias"_s));
    if (!folder)
        throw UserError(403, tr(u"Questo telefono non è abbinato."_s));
    co_return *folder;
}

QCoro::Task<> RestoreService::restoreIndex(Http::HttpRequest& request, Http::HttpResponse& response)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const QString folder = co_await phoneFolder(request);
    // The shared index is loaded and copied before the worker starts; the closure then owns the
    // copy, which keeps the entries returned by find alive during the walk.
    const std::shared_ptr<BackupIndex> shared = co_await m_indexStore->load(folder);
    // The worker reads its own copy; the shared index goes on changing on this thread.
    auto index = std::make_shared<const BackupIndex>(*shared);
    // Futures are held in locals: GCC 12 destroys a lambda temporary of a co_await
    // expression twice.
    auto building = QtConcurrent::run([folder, index] {
        // A phone folder that is a link is never walked: it leads out of the store.
        const QString walked = StorePaths::isRealStoreFolder(folder, {}) ? folder : QString();
        return RestoreListing::buildIndex(walked, [&index](const QString& path) { return index->find(path); });
    });
    const RestoreIndex result = co_await building;
    Log::i(u"Elenco per il ripristino: %1 file in %2 s"_s.arg(result.count).arg(elapsed.elapsed() / 1000));
    // Tells the client that the JSON body is compressed; it has to be set before send.
    response.setHeader("content-encoding", "gzip");
    response.send(200, JSON_TYPE, result.gzipped);
}

QCoro::Task<> RestoreService::list(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const QString folder = co_await phoneFolder(request);
    const QString relative = requestedRelative(request);
    const QString requested = pathIn(folder, relative);
    const QString mode = request.queryValue(u"mode"_s);
    // Everything is captured by value, so the worker touches neither the request nor this service.
    auto listing = QtConcurrent::run([folder, relative, requested, mode] {
        // Only real folders of the store are listed: a link (or junction) anywhere on the
        // way counts as a folder that does not exist.
        if (!StorePaths::isRealStoreFolder(folder, relative))
            return RestoreListing::emptyAnswer();
        // This mode covers the whole phone folder and does not use the requested path beyond the
        // check above.
        if (mode == u"apps"_s)
            return appsAnswer(folder);
        if (mode == u"versions"_s)
            return RestoreListing::versions(requested);
        // Any other mode, also a missing one, lists files.
        return RestoreListing::files(folder, requested);
    });
    const Json answer = co_await listing;
    Http::Router::json(response, 200, answer);
}

QCoro::Task<> RestoreService::download(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const QString folder = co_await phoneFolder(request);
    const QString relative = requestedRelative(request);
    const QString path = pathIn(folder, relative);
    // Only regular files in real folders: a link inside the store, at the file or at any
    // folder on the way, never leads a phone to files outside it.
    std::error_code ec;
    // symlink_status does not follow a link at the file itself, but does follow links among its
    // parent folders, which is why the folder check below is needed as well. The error code form
    // reports failure without throwing. An empty path names a folder and so ends in the 404.
    const auto status = std::filesystem::symlink_status(toFsPath(path), ec);
    if (ec || status.type() != std::filesystem::file_type::regular
        || !StorePaths::isRealStoreFolder(folder, StorePaths::folderOf(relative))) {
        Http::Router::json(response, 404, Json{{"message", toStd(tr(u"File non trovato"_s))}});
        co_return;
    }
    const qint64 size = QFileInfo(path).size();
    bool ok = false;
    // An offset that is missing, not a number, negative or past the end restarts from 0. For a
    // file of 1000 bytes, 400 resumes at byte 400, while 1000 sends the whole file again.
    qint64 offset = request.queryValue(u"offset"_s).toLongLong(&ok);
    if (!ok || offset < 1 || offset >= size)
        offset = 0;
    // The header confirms the resume. Without it the phone must take the body as starting at byte
    // 0, even if it asked for an offset.
    if (offset > 0)
        response.setHeader(OFFSET_HEADER, QByteArray::number(offset));
    co_await response.sendFile(path, offset, "application/octet-stream");
}

} // namespace Core::Transfer
