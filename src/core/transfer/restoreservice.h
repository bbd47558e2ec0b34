#pragma once
// The restore routes of the receiver: restore-index (everything a phone can take back,
// gzip'd), list (files, dated versions or saved apps of a folder) and download (one file
// from an offset). Read-only; walks and archive reads run on workers. Registered on the
// PC's router, on its event loop.
#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class Router;
} // namespace Core::Http

namespace Core::Transfer {

class BackupIndexStore;

// Where a paired phone's backup lies, as the owner's state knows it.
class RestorePort {
public:
    virtual ~RestorePort() = default;
    // The phone folder of a paired phone; none when fingerprint and token are not a pairing.
    virtual QCoro::Task<std::optional<QString>> restoreFolderFor(QString fingerprint, std::optional<QString> token,
                                                                 QString alias) = 0;
};

class RestoreService {
public:
    // The index store is the program's one, which the backup inbox writes.
    RestoreService(RestorePort& port, std::shared_ptr<BackupIndexStore> indexStore);

    // restore-index, list and download.
    void addRoutes(Http::Router& router);

    QCoro::Task<> restoreIndex(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> list(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> download(Http::HttpRequest& request, Http::HttpResponse& response);

private:
    // The phone folder for the request's fingerprint and token; UserError 403 when the
    // phone is not paired.
    QCoro::Task<QString> phoneFolder(const Http::HttpRequest& request);

    RestorePort& m_port;
    std::shared_ptr<BackupIndexStore> m_indexStore;
};

} // namespace Core::Transfer
