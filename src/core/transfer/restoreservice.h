#pragma once
// The restore routes of the receiver: restore-index (everything a phone can take back,
// gzip'd), list (files, dated versions or saved apps of a folder) and download (one file
// from an offset). Read-only; walks and archive reads run on workers. Owned by the
// receiver, on its event loop.
#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
} // namespace Core::Http

namespace Core::Transfer {

class BackupIndexStore;
class Receiver;

class RestoreService {
public:
    RestoreService(Receiver& receiver, std::shared_ptr<BackupIndexStore> indexStore);

    QCoro::Task<> restoreIndex(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> list(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> download(Http::HttpRequest& request, Http::HttpResponse& response);

private:
    // The phone folder for the request's fingerprint and token; UserError 403 when the
    // phone is not paired.
    QCoro::Task<QString> phoneFolder(const Http::HttpRequest& request);

    Receiver& m_receiver;
    std::shared_ptr<BackupIndexStore> m_indexStore;
};

} // namespace Core::Transfer
